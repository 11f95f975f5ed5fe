Сценарий обновления
SELECT 1 FROM RDB$DATABASE;
