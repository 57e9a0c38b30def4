// The module exports the functions of its ABI header and nothing else of
// ours: every name bound by a PFN_ type, as the dynamic symbol table lists it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> AbiNames() {
  std::ifstream in(TREMMOX_HID_HEADER);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::set<std::string> names;
  const std::regex pfn(R"(\(\*PFN_(\w+)\))");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), pfn); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1]);
  return names;
}

std::set<std::string> ExportedNames() {
  std::set<std::string> names;
  const std::string command = std::string("nm -D --defined-only ") + TREMMOX_HID_MODULE_FILE;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(HidModuleExports, AreExactlyTheFunctionsOfTheAbiHeader) {
  const std::set<std::string> abi = AbiNames();
  ASSERT_TRUE(abi.count("TmHid_Open") == 1 && abi.count("HidP_GetCaps") == 1)
      << "the header's function types were not found";
  EXPECT_EQ(ExportedNames(), abi);
}

}  // namespace
