#include <gtest/gtest.h>

#include <string>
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
  block.Byte(2)
      .String(28, "SYSDBA")
      .String2(106, "C:\\db")
      .Int32(7, 1)
      .Int32(108, 0x0200)
      .Number(63, 3);
  EXPECT_EQ(block.Bytes(), Bytes({2}) + Bytes({28, 6}) + "SYSDBA" + Bytes({106, 5, 0}) + "C:\\db" +
                               Bytes({7, 1, 0, 0, 0}) + Bytes({108, 0, 2, 0, 0}) +
                               Bytes({63, 4, 3, 0, 0, 0}));
  EXPECT_EQ(block.Length(), block.Bytes().size());
}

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
    EXPECT_NE(error.Message().find("\"libfbclient-missing.so.9\""), std::string::npos)
        << error.Message();
  }
}

TEST_F(ClientLibraryTest, ALibraryWithoutTheEntryPointsNamesFileAndEntryPoint) {
  try {
    FbClientLibrary library(libraries_, "libc.so.6");
    FAIL() << "took libc for the client library";
  } catch (const GeneralError& error) {
    EXPECT_NE(error.Message().find("\"libc.so.6\""), std::string::npos) << error.Message();
    EXPECT_NE(error.Message().find("isc_attach_database"), std::string::npos) << error.Message();
  }
}

TEST_F(ClientLibraryTest, ResolvesEveryEntryPointOfTheRealClient) {
  FbClientLibrary library(libraries_, "libfbclient.so.2");
  const FbApi& api = library.Api();
  const std::vector<const void*> entries = {
      reinterpret_cast<const void*>(api.isc_attach_database),
      reinterpret_cast<const void*>(api.isc_service_attach),
      reinterpret_cast<const void*>(api.isc_start_transaction),
      reinterpret_cast<const void*>(api.isc_dsql_sql_info),
      reinterpret_cast<const void*>(api.isc_portable_integer)};
  for (const void* entry : entries) EXPECT_NE(entry, nullptr);
  EXPECT_EQ(api.isc_vax_integer("\x01\x02", 2), 0x0201);
}

TEST(ClientLibrarySimTest, UnloadsOnDestructionAndWhenAnEntryPointIsMissing) {
  platform::sim::SimMachine machine;
  machine.libraries().Register("partial.dll", {{"isc_attach_database", &machine}});
  EXPECT_THROW(FbClientLibrary(machine.env().libraries, "partial.dll"), GeneralError);
  EXPECT_EQ(machine.libraries().LoadedCount(), 0);
}

// Status vectors made by hand: isc_random prints its string argument as is.
TEST_F(ClientLibraryTest, StatusTextJoinsTheLinesByCrLfAndDropsTheFinalFullStop) {
  FbClientLibrary library(libraries_, "libfbclient.so.2");
  const char first[] = "First line.";
  const char second[] = "Second line.";
  const ISC_STATUS twoLines[] = {isc_arg_gds, isc_random, isc_arg_string,
                                 reinterpret_cast<ISC_STATUS>(first), isc_arg_gds, isc_random,
                                 isc_arg_string, reinterpret_cast<ISC_STATUS>(second), isc_arg_end};
  EXPECT_TRUE(HasError(twoLines));
  EXPECT_EQ(ErrorCode(twoLines), isc_random);
  EXPECT_EQ(StatusText(library.Api(), twoLines), "First line.\r\nSecond line");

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
