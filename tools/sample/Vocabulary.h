/*
 * Gives access to word lists through static functions returning const references, so callers read
 * the lists in place and need no Vocabulary object.
 */
#pragma once

#include <string>
#include <vector>

namespace sample {

// Word pools for the Russian texts of the sample data (UTF-8).
struct Vocabulary {
  // Last names come in a male list only, while first names and patronymics have one for each sex.
  // A female last name therefore cannot be taken directly from here.
  static const std::vector<std::string>& MaleLastNames();
  static const std::vector<std::string>& MaleFirstNames();
  static const std::vector<std::string>& MalePatronymics();
  static const std::vector<std::string>& FemaleFirstNames();
  static const std::vector<std::string>& FemalePatronymics();
  static const std::vector<std::string>& CompanyForms();
  static const std::vector<std::string>& CompanyWords();
  static const std::vector<std::string>& Cities();
  static const std::vector<std::string>& Streets();
  static const std::vector<std::string>& GoodsNouns();
  static const std::vector<std::string>& Materials();
  static const std::vector<std::string>& Notes();
  static const std::vector<std::string>& Posts();
  static const std::vector<std::string>& Departments();
  static const std::vector<std::string>& SectionNames();
  static const std::vector<std::string>& ClassNames();
};

}  // namespace sample
