/*
 * Exercises the thin layer over the Firebird client: encoding of parameter blocks, loading of the
 * library with its entry points, and reading of status vectors. Some tests need the real
 * libfbclient.so.2 and libc.so.6 on the machine, while the cleanup after a failed load is checked
 * with simulated libraries that can be counted. The table of resolved functions also serves the
 * status tests, which pass it on to turn hand-made vectors into text and exceptions.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "fbclient/FbClientLibrary.h"
#include "fbclient/ParameterBlock.h"
#include "fbclient/StatusVector.h"
#include "platform/posix/PosixDynamicLibraries.h"
#include "platform/sim/SimMachine.h"

namespace updater::fbclient {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

TEST(ParameterBlockTest, EncodesItemsLittleEndianWithTheirLengths) {
  ParameterBlock block;
  // Each method has its own layout: Byte writes the bare value, String a one-byte length, String2
  // a two-byte length, Int32 four bytes with no length, and Number a length of 4 before its four
  // bytes. So 0x0200 becomes 0, 2, 0, 0 and the five characters of "C:\db" are preceded by 5, 0.
  block.Byte(2).String(28, "SYSDBA").String2(106, "C:\\db").Int32(7, 1).Int32(108, 0x0200).Number(63, 3);
  EXPECT_EQ(block.Bytes(), Bytes({2}) + Bytes({28, 6}) + "SYSDBA" + Bytes({106, 5, 0}) + "C:\\db" +
                               Bytes({7, 1, 0, 0, 0}) + Bytes({108, 0, 2, 0, 0}) +
                               Bytes({63, 4, 3, 0, 0, 0}));
  EXPECT_EQ(block.Length(), block.Bytes().size());
}

// Tests both sides of each limit, 255 for a one-byte length and 65535 for a two-byte one. A longer
// value has to be refused, because a length cut to its field would make the reader take the rest
// of the text for further items.
TEST(ParameterBlockTest, RefusesValuesLongerThanTheirLengthField) {
  ParameterBlock block;
  EXPECT_NO_THROW(block.String(29, std::string(255, 'x')));
  EXPECT_THROW(block.String(29, std::string(256, 'x')), GeneralError);
  EXPECT_NO_THROW(block.String2(106, std::string(65535, 'x')));
  EXPECT_THROW(block.String2(106, std::string(65536, 'x')), GeneralError);
  // The whole block has to fit the (signed) length the attach call takes.
  EXPECT_THROW(block.Length(), GeneralError);
}

class ClientLibraryTest : public ::testing::Test {
 protected:
  platform::PosixDynamicLibraries libraries_;
};

TEST_F(ClientLibraryTest, AMissingLibraryNamesTheFile) {
  try {
    FbClientLibrary library(libraries_, "libfbclient-missing.so.9");
    FAIL() << "loaded a missing library";
  } catch (const GeneralError& error) {
    EXPECT_NE(error.Message().find("\"libfbclient-missing.so.9\""), std::string::npos) << error.Message();
  }
}

TEST_F(ClientLibraryTest, ALibraryWithoutTheEntryPointsNamesFileAndEntryPoint) {
  try {
    // libc is present on the system and loads without trouble, so the failure comes from the
    // lookup of the first entry point and not from the loading.
    FbClientLibrary library(libraries_, "libc.so.6");
    FAIL() << "took libc for the client library";
  } catch (const GeneralError& error) {
    EXPECT_NE(error.Message().find("\"libc.so.6\""), std::string::npos) << error.Message();
    EXPECT_NE(error.Message().find("isc_attach_database"), std::string::npos) << error.Message();
  }
}

// Each entry point is the client's function of that name, not merely some
// function: a field bound to the wrong name would call the wrong thing.
TEST_F(ClientLibraryTest, ResolvesEveryEntryPointOfTheRealClient) {
  FbClientLibrary library(libraries_, "libfbclient.so.2");
  const FbApi& api = library.Api();
  // A second load of the same library yields the same module, which is why addresses looked up
  // through this handle can be compared with those in the table.
  const platform::Handle client = libraries_.Load("libfbclient.so.2");
  ASSERT_NE(client, platform::kNoHandle);
  const std::pair<const char*, const void*> entries[] = {
#define UPDATER_FB_ENTRY(name) {#name, reinterpret_cast<const void*>(api.name)}
      UPDATER_FB_ENTRY(isc_attach_database),
      UPDATER_FB_ENTRY(isc_detach_database),
      UPDATER_FB_ENTRY(isc_database_info),
      UPDATER_FB_ENTRY(isc_service_attach),
      UPDATER_FB_ENTRY(isc_service_start),
      UPDATER_FB_ENTRY(isc_service_query),
      UPDATER_FB_ENTRY(isc_service_detach),
      UPDATER_FB_ENTRY(fb_interpret),
      UPDATER_FB_ENTRY(isc_sqlcode),
      UPDATER_FB_ENTRY(isc_sql_interprete),
      UPDATER_FB_ENTRY(isc_start_transaction),
      UPDATER_FB_ENTRY(isc_start_multiple),
      UPDATER_FB_ENTRY(isc_commit_transaction),
      UPDATER_FB_ENTRY(isc_commit_retaining),
      UPDATER_FB_ENTRY(isc_rollback_transaction),
      UPDATER_FB_ENTRY(isc_rollback_retaining),
      UPDATER_FB_ENTRY(isc_dsql_allocate_statement),
      UPDATER_FB_ENTRY(isc_dsql_alloc_statement2),
      UPDATER_FB_ENTRY(isc_dsql_prepare),
      UPDATER_FB_ENTRY(isc_dsql_describe),
      UPDATER_FB_ENTRY(isc_dsql_describe_bind),
      UPDATER_FB_ENTRY(isc_dsql_execute),
      UPDATER_FB_ENTRY(isc_dsql_execute2),
      UPDATER_FB_ENTRY(isc_dsql_execute_immediate),
      UPDATER_FB_ENTRY(isc_dsql_fetch),
      UPDATER_FB_ENTRY(isc_dsql_free_statement),
      UPDATER_FB_ENTRY(isc_dsql_sql_info),
      UPDATER_FB_ENTRY(isc_vax_integer),
      UPDATER_FB_ENTRY(isc_portable_integer),
      UPDATER_FB_ENTRY(isc_drop_database),
#undef UPDATER_FB_ENTRY
  };
  // Works as a count, given that the table is made of function pointers alone and each is as wide
  // as void*. A field added to FbApi without a row above makes the two sizes differ.
  EXPECT_EQ(std::size(entries) * sizeof(void*), sizeof(FbApi)) << "an entry point is not checked";
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(entry, libraries_.Symbol(client, name)) << name;
  }
  libraries_.Unload(client);
  // The call still works after the unload because library holds a load of its own. The bytes 1, 2
  // are read low byte first: 1 + 2 * 256 = 513, or 0x0201.
  EXPECT_EQ(api.isc_vax_integer("\x01\x02", 2), 0x0201);
}

TEST(ClientLibrarySimTest, UnloadsOnDestructionAndWhenAnEntryPointIsMissing) {
  platform::sim::SimMachine machine;
  // The address just has to be non-null for the first lookup to succeed; it is not called. The
  // next entry point is then missing.
  machine.libraries().Register("partial.dll", {{"isc_attach_database", &machine}});
  // A destructor does not run for an object whose constructor threw, so the constructor has to
  // unload the library itself before the exception leaves it.
  EXPECT_THROW(FbClientLibrary(machine.env().libraries, "partial.dll"), GeneralError);
  EXPECT_EQ(machine.libraries().LoadedCount(), 0);
}

// Status vectors made by hand: isc_random prints its string argument as is.
TEST_F(ClientLibraryTest, StatusTextJoinsTheLinesByCrLfAndDropsTheFinalFullStop) {
  FbClientLibrary library(libraries_, "libfbclient.so.2");
  const char first[] = "First line.";
  const char second[] = "Second line.";
  // The vector carries the texts as pointers stored in integers, so both arrays must outlive each
  // use of it. The second element is the error code, and isc_arg_end stops the reading.
  const ISC_STATUS twoLines[] = {
      isc_arg_gds, isc_random, isc_arg_string, reinterpret_cast<ISC_STATUS>(first),
      isc_arg_gds, isc_random, isc_arg_string, reinterpret_cast<ISC_STATUS>(second),
      isc_arg_end};
  EXPECT_TRUE(HasError(twoLines));
  EXPECT_EQ(ErrorCode(twoLines), isc_random);
  // The full stop of the first line stays; the one at the very end of the joined text is removed.
  EXPECT_EQ(StatusText(library.Api(), twoLines), "First line.\r\nSecond line");

  // A vector without an error begins with the same tag, so the zero in the second element is what
  // tells the two apart.
  const ISC_STATUS clean[] = {isc_arg_gds, 0, isc_arg_end};
  EXPECT_FALSE(HasError(clean));
  EXPECT_NO_THROW(RaiseOnError(library.Api(), clean));
  try {
    RaiseOnError(library.Api(), twoLines);
    FAIL();
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.Code(), isc_random);
    EXPECT_EQ(error.Message(), "First line.\r\nSecond line");
  }
}

}  // namespace
}  // namespace updater::fbclient
