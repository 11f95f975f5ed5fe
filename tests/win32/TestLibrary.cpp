// A library for the loading tests: one export that names itself.

extern "C" __declspec(dllexport) int TestLibraryMark() { return 4242; }
