// Signed updaters on real files with the real osslsigncode: a throw-away
// self-signed code-signing certificate, Windows programs written byte by
// byte (the Linux test run has no Windows build), the signatures checked
// by osslsigncode itself, and the package's own integrity check on the
// signed file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "core/WindowsCommandLine.h"
#include "platform/Env.h"
#include "platform/posix/PosixResources.h"
#include "platform/posix/ResourceStore.h"
#include "tests/package/PackageTestSupport.h"
#include "tests/support/MessageOf.h"
#include "tools/package/CodeSigning.h"
#include "tools/package/PackageBuilder.h"
#include "tools/package/PackageFolder.h"
#include "update/PackageIntegrity.h"

namespace package {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;
using updater::platform::FindStoredResource;

// Builds updaters from tiny hand-made Windows programs with a signer attached, then checks them
// from two sides: the signing tool verifies them against the test's certificate, and the package's
// integrity check reads their resources. One key, certificate and password serve a whole suite,
// while each test gets its own folder, package and programs. BuildSigned replaces just the process
// service with a recorder that forwards, so real signing runs while its arguments and password
// file can be observed. The last fixture repeats the work through the command-line builder, where
// exit codes and printed text are judged as well.
constexpr char kOpenssl[] = "/usr/bin/openssl";

// Stores the low `width` bytes of the value, lowest first, over bytes already there, so the string
// must be long enough beforehand. For example, 0x8664 with width 2 at 0x44 puts 0x64 at 0x44 and
// 0x86 at 0x45.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The smallest 64-bit Windows program Windows would load: headers and one
// code section whose code is the byte given (a `ret` by default).
std::string TinyWindowsProgram(char code = '\xC3') {
  // Two blocks of 0x200 bytes: the headers in the first, the section's data in the second. Fields
  // not set below stay zero.
  std::string bytes(0x400, '\0');
  bytes.replace(0, 2, "MZ");
  // The DOS header is 64 bytes long and keeps the offset of the PE signature at 0x3C, so the
  // signature can follow at 0x40.
  PutLittleEndian(bytes, 0x3C, 0x40, 4);
  // The explicit length keeps the two zero bytes. Without it the string would be "PE" alone, and
  // replacing four bytes by two would shift all that follows.
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  PutLittleEndian(bytes, 0x44, 0x8664, 2);  // x86-64
  PutLittleEndian(bytes, 0x46, 1, 2);       // one section
  // 112 fixed bytes and 16 data directories of 8 bytes each make 240.
  PutLittleEndian(bytes, 0x54, 240, 2);     // optional header size
  PutLittleEndian(bytes, 0x56, 0x22, 2);    // executable, large addresses
  // The 4-byte signature and the 20-byte file header come first: 0x40 + 4 + 20 = 0x58.
  const std::size_t optional = 0x58;
  PutLittleEndian(bytes, optional, 0x20B, 2);  // PE32+
  PutLittleEndian(bytes, optional + 4, 0x200, 4);
  PutLittleEndian(bytes, optional + 16, 0x1000, 4);  // entry point
  PutLittleEndian(bytes, optional + 20, 0x1000, 4);
  PutLittleEndian(bytes, optional + 24, 0x140000000, 8);
  PutLittleEndian(bytes, optional + 32, 0x1000, 4);  // section alignment
  PutLittleEndian(bytes, optional + 36, 0x200, 4);   // file alignment
  PutLittleEndian(bytes, optional + 40, 6, 2);
  PutLittleEndian(bytes, optional + 48, 6, 2);
  // In memory the headers take the first 0x1000 bytes and the section the next, so the image ends
  // at 0x2000.
  PutLittleEndian(bytes, optional + 56, 0x2000, 4);  // image size
  // The one 40-byte section header ends at 0x58 + 240 + 40 = 0x170, which the file alignment
  // rounds up to 0x200.
  PutLittleEndian(bytes, optional + 60, 0x200, 4);   // header size
  PutLittleEndian(bytes, optional + 68, 3, 2);       // console
  PutLittleEndian(bytes, optional + 70, 0x8160, 2);
  PutLittleEndian(bytes, optional + 72, 0x100000, 8);
  PutLittleEndian(bytes, optional + 80, 0x1000, 8);
  PutLittleEndian(bytes, optional + 88, 0x100000, 8);
  PutLittleEndian(bytes, optional + 96, 0x1000, 8);
  // All sixteen entries start empty. The certificate table entry among them is where a signature's
  // place in the file gets recorded.
  PutLittleEndian(bytes, optional + 108, 16, 4);  // data directories
  const std::size_t section = optional + 240;
  bytes.replace(section, 5, ".text");
  // The section needs 0x10 bytes in memory but fills 0x200 in the file, because raw sizes are
  // multiples of the file alignment.
  PutLittleEndian(bytes, section + 8, 0x10, 4);
  PutLittleEndian(bytes, section + 12, 0x1000, 4);
  PutLittleEndian(bytes, section + 16, 0x200, 4);
  PutLittleEndian(bytes, section + 20, 0x200, 4);
  PutLittleEndian(bytes, section + 36, 0x60000020, 4);
  // File offset 0x200 is loaded at 0x1000, the entry point, so this is the first byte to run. The
  // changed-byte test below damages the same offset.
  bytes[0x200] = code;
  return bytes;
}

std::string RandomPassword() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string password;
  // The array's size counts the closing zero. Minus one leaves 62 characters, indexes 0 to 61, and
  // keeps a zero byte out of the password.
  for (int i = 0; i < 32; ++i) password += kLetters[random() % (sizeof kLetters - 1)];
  return password;
}

// Forwards to the real processes and keeps what each start was given, with
// what the password file and its folder looked like at that moment.
class RecordingProcesses : public updater::platform::Processes {
 public:
  // The modes stay 0 when a start names no password file or the file cannot be found, so a
  // comparison with 0600 or 0700 then fails.
  struct Start {
    std::vector<std::string> arguments;
    std::string passwordFile;
    mode_t fileMode = 0;
    mode_t folderMode = 0;
  };

  explicit RecordingProcesses(updater::platform::Processes& real) : real_(real) {}
  std::optional<std::vector<updater::platform::ProcessEntry>> Snapshot() override {
    return real_.Snapshot();
  }
  bool Terminate(const updater::platform::ProcessEntry& process) override {
    return real_.Terminate(process);
  }
  bool AdjustDebugPrivilege(bool enable) override { return real_.AdjustDebugPrivilege(enable); }
  std::uint32_t SetErrorMode(std::uint32_t mode) override { return real_.SetErrorMode(mode); }
  // Looks at the password file before handing over to the real start, because the file is expected
  // to be gone once the build has ended.
  updater::platform::Handle StartProgram(const updater::platform::ProgramStart& start) override {
    Start seen;
    seen.arguments = updater::SplitWindowsParameters(start.parameters);
    seen.arguments.insert(seen.arguments.begin(), start.program);
    // The bound leaves room for the value behind the option; a -readpass in last place has none
    // and is passed over.
    for (std::size_t i = 0; i + 1 < seen.arguments.size(); ++i) {
      if (seen.arguments[i] == "-readpass") seen.passwordFile = seen.arguments[i + 1];
    }
    struct stat info {};
    // The mask drops the file type bits that st_mode also holds, so the value can be compared with
    // a plain 0600.
    if (stat(seen.passwordFile.c_str(), &info) == 0) seen.fileMode = info.st_mode & 07777;
    if (stat(fs::path(seen.passwordFile).parent_path().c_str(), &info) == 0) {
      seen.folderMode = info.st_mode & 07777;
    }
    starts.push_back(seen);
    return real_.StartProgram(start);
  }
  std::uint32_t WaitAndClose(updater::platform::Handle program) override {
    return real_.WaitAndClose(program);
  }

  std::vector<Start> starts;

 private:
  // Not owned: the real processes must outlive this object.
  updater::platform::Processes& real_;
};

// SetUpTestSuite runs once per suite, so the derived SigningBuilderProgramTest makes a key of its
// own. The suites run one after the other, and the shared statics hold one suite's key at a time.
class SignedUpdaterTest : public ::testing::Test {
 protected:
  // One certificate for all cases: making a key costs time.
  static void SetUpTestSuite() {
    keys_ = new testsupport::Folder("velmora-signing-keys");
    password_ = RandomPassword();
    // openssl takes the first line of the file as the password. The builder tests hand the same
    // file to --sign-password-file.
    WriteFile(keys_->In("password"), password_ + "\n");
    fs::permissions(keys_->In("password"), fs::perms::owner_read | fs::perms::owner_write);
    // The order matters: the second command packs the key and certificate that the first one
    // writes. The relative names resolve in the keys folder, where both commands run.
    const std::vector<std::vector<std::string>> commands = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days",
         "2", "-subj", "/CN=Velmora test signer", "-addext", "extendedKeyUsage=codeSigning"},
        {"pkcs12", "-export", "-in", "cert.pem", "-inkey", "key.pem", "-out", "cert.p12", "-passout",
         "file:password"},
    };
    for (const auto& command : commands) {
      ASSERT_EQ(RunProgram(kOpenssl, command, keys_->Path(), {}, keys_->In("openssl.log")), 0)
          << ReadFile(keys_->In("openssl.log"));
    }
  }
  static void TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
  }

  void SetUp() override {
    tool_ = FindSigningTool(updater::platform::DefaultEnv().files);
    ASSERT_FALSE(tool_.empty()) << "osslsigncode is not installed";
    package_ = folder_.In("package");
    fs::create_directory(package_);
    testsupport::WriteSmallPackage(package_);
    updater_ = folder_.In("updater.exe");
    WriteFile(updater_, TinyWindowsProgram());
    extractor_ = folder_.In("velmora-selfextract.exe");
    WriteFile(extractor_, TinyWindowsProgram('\x90'));
    // Nothing but the output belongs in this folder, so listing it shows any temporary or
    // half-written file left behind.
    fs::create_directory(folder_.In("out"));
    output_ = folder_.In("out/Updater_Velmora.exe");
  }

  static std::string Key(const char* name) { return keys_->In(name); }

  // BuildUpdater with a signer over the recording processes.
  std::vector<std::string> BuildSigned(SigningKey key, const std::string& updater) {
    auto& real = updater::platform::DefaultEnv();
    updater::platform::Env env{real.services, real.registry,  processes_,     real.files,
                               real.clock,    real.libraries, real.resources, real.folders};
    // The signer and its environment live until BuildUpdater returns, which keeps the pointer
    // passed below valid for the whole build.
    ProgramSigner signer(env, tool_, std::move(key));
    return BuildUpdater({package_, updater, extractor_, output_, &signer});
  }
  std::vector<std::string> BuildSigned() { return BuildSigned({Key("cert.p12"), password_, ""}, updater_); }

  // osslsigncode's own check of the file's signature against the test's
  // certificate.
  int Verify(const std::string& file) {
    // Gives the tool's exit code, 0 when the signature holds. The certificate is self-signed and
    // so its own authority; it is passed as the CA file because no known root vouches for it.
    return RunProgram(tool_, {"verify", "-in", file, "-CAfile", Key("cert.pem")}, folder_.Path(), {},
                      folder_.In("verify.log"));
  }

  static testsupport::Folder* keys_;
  static std::string password_;
  testsupport::Folder folder_{"velmora-signed"};
  RecordingProcesses processes_{updater::platform::DefaultEnv().processes};
  std::string tool_;
  std::string package_;
  std::string updater_;
  std::string extractor_;
  std::string output_;
};

testsupport::Folder* SignedUpdaterTest::keys_ = nullptr;
std::string SignedUpdaterTest::password_;

TEST_F(SignedUpdaterTest, TheUpdaterAndTheSelfExtractorInsideItCarrySignaturesThatVerify) {
  ASSERT_EQ(BuildSigned(), std::vector<std::string>{});
  EXPECT_EQ(Verify(output_), 0) << ReadFile(folder_.In("verify.log"));

  // The archive is a program of its own with its own signature. That one has to be in place before
  // the archive is embedded, since a later change inside the updater would break the outer
  // signature.
  const auto archive = FindStoredResource(output_, "EXEFILE", "FILES");
  ASSERT_TRUE(archive.has_value());
  WriteFile(folder_.In("files.exe"), *archive);
  EXPECT_EQ(Verify(folder_.In("files.exe")), 0) << ReadFile(folder_.In("verify.log"));
  // Signing must leave the payload readable and unchanged, so the embedded program is compared
  // with the package's file.
  EXPECT_EQ(FindStoredResource(folder_.In("files.exe"), "FILE", kClientProgramFile),
            ReadFile(package_ + "/" + kClientProgramFile));

  updater::platform::PosixResources updaterResources(output_);
  EXPECT_NO_THROW(updater::CheckPackageIntegrity(updaterResources, updater::UpdaterPackageResources()));
  updater::platform::PosixResources archiveResources(folder_.In("files.exe"));
  EXPECT_NO_THROW(updater::CheckPackageIntegrity(archiveResources, updater::SelfExtractorResources()));
  EXPECT_EQ(testsupport::FolderNames(folder_.In("out")), std::vector<std::string>{"Updater_Velmora.exe"});
}

TEST_F(SignedUpdaterTest, ThePasswordReachesTheToolOnlyThroughAPrivateFileThatIsGoneAfter) {
  ASSERT_EQ(BuildSigned(), std::vector<std::string>{});
  // The count also keeps the loop below from passing over an empty list.
  ASSERT_EQ(processes_.starts.size(), 2u) << "the self-extractor and the updater";
  for (const auto& start : processes_.starts) {
    for (const auto& argument : start.arguments) {
      EXPECT_EQ(argument.find(password_), std::string::npos) << argument;
    }
    ASSERT_FALSE(start.passwordFile.empty());
    EXPECT_EQ(start.fileMode, 0600u);
    EXPECT_EQ(start.folderMode, 0700u);
    // The modes above were recorded when the tool started; these two checks look at the disk after
    // the build, when file and folder must both be gone.
    EXPECT_FALSE(fs::exists(start.passwordFile));
    EXPECT_FALSE(fs::exists(fs::path(start.passwordFile).parent_path()));
  }
}

TEST_F(SignedUpdaterTest, AChangedByteBreaksTheSignatureAndAChangedPayloadTheIntegrityCheck) {
  ASSERT_EQ(BuildSigned(), std::vector<std::string>{});
  const std::string signedFile = ReadFile(output_);
  const std::string script = ReadFile(package_ + "/" + kScriptFile);
  struct Case {
    const char* what;
    std::size_t at;
    const char* damaged;  // the resource the integrity check names, or none
  };
  // The signature covers both bytes, but the integrity check covers just the resources. The code
  // byte at 0x200 therefore breaks the signature alone, while a byte in the middle of the script
  // breaks both.
  const Case cases[] = {
      {"a byte of the program's code", 0x200, nullptr},
      {"a byte of the script", signedFile.find(script) + script.size() / 2, "SCRIPT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string copy = signedFile;
    // Flipping one bit changes the byte whatever it holds and keeps the file's length.
    copy[c.at] ^= 0x20;
    const std::string file = folder_.In("changed.exe");
    WriteFile(file, copy);
    EXPECT_NE(Verify(file), 0);
    updater::platform::PosixResources resources(file);
    const std::string message = updater::testsupport::MessageOf(
        [&] { updater::CheckPackageIntegrity(resources, updater::UpdaterPackageResources()); });
    // Without a damaged resource the expected text is the one MessageOf gives when the call raises
    // nothing.
    EXPECT_EQ(message,
              c.damaged == nullptr ? "(nothing raised)" : updater::DamagedPackageMessage(c.damaged));
  }
}

TEST_F(SignedUpdaterTest, ASignedUpdaterTakesANewPackageAndANewSignature) {
  ASSERT_EQ(BuildSigned(), std::vector<std::string>{});
  const std::string first = folder_.In("first.exe");
  // The signed output becomes the input of the second build, and moving it frees the output path.
  fs::rename(output_, first);
  // The script differs from the first one, so the comparison below can tell the new payload from
  // the old.
  WriteFile(package_ + "/" + kScriptFile, "SET NAMES WIN1251;\r\nupdate Attrs set Versio = 9;\r\n");
  ASSERT_EQ(BuildSigned({Key("cert.p12"), password_, ""}, first), std::vector<std::string>{});
  EXPECT_EQ(Verify(output_), 0) << ReadFile(folder_.In("verify.log"));
  EXPECT_EQ(FindStoredResource(output_, "TEXT", "SCRIPT"), ReadFile(package_ + "/" + kScriptFile));
  updater::platform::PosixResources resources(output_);
  EXPECT_NO_THROW(updater::CheckPackageIntegrity(resources, updater::UpdaterPackageResources()));
}

TEST_F(SignedUpdaterTest, AKeyThatCannotSignLeavesNoOutputAndNoOlderOneChanged) {
  // A PKCS#12 file states its own length at the start, so one cut to 500 bytes cannot be parsed.
  WriteFile(folder_.In("damaged.p12"), ReadFile(Key("cert.p12")).substr(0, 500));
  struct Case {
    const char* what;
    SigningKey key;
    std::string updater;
    const char* said;
  };
  // Each case spoils one thing and leaves the rest usable. With the time stamp server, key and
  // password are right, so a signature without its requested time stamp must count as a failure
  // too.
  const Case cases[] = {
      {"a wrong password", {Key("cert.p12"), "not-the-password", ""}, updater_, "could not sign"},
      {"a damaged PKCS#12 file", {folder_.In("damaged.p12"), password_, ""}, updater_, "could not sign"},
      {"no PKCS#12 file", {folder_.In("none.p12"), password_, ""}, updater_, "no such PKCS#12"},
      {"an unreachable time stamp server",
       {Key("cert.p12"), password_, "http://127.0.0.1:9/"},
       updater_,
       "could not sign"},
      {"a program that is not a Windows one",
       {Key("cert.p12"), password_, ""},
       testsupport::SelfExtractorPath(),
       "not a Windows program"},
  };
  for (const auto& c : cases) {
    for (const bool older : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (older ? ", over an older output" : ""));
      if (older) WriteFile(output_, "older");
      const auto failures = BuildSigned(c.key, c.updater);
      // Stops the test on any other count, because failures[0] is read next.
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_NE(failures[0].find(c.said), std::string::npos) << failures[0];
      EXPECT_EQ(failures[0].find(password_), std::string::npos);
      EXPECT_EQ(testsupport::FolderNames(folder_.In("out")),
                older ? std::vector<std::string>{"Updater_Velmora.exe"} : std::vector<std::string>{});
      if (older) {
        EXPECT_EQ(ReadFile(output_), "older");
      }
      // Clears the folder for the next round. When no output was there, fs::remove just returns
      // false.
      fs::remove(output_);
    }
  }
}

TEST(SigningPassword, TheVariableIsGoneOnceReadSoThatNoProgramStartedInheritsIt) {
  ASSERT_EQ(setenv("VELMORA_TEST_SIGNING_PASSWORD", "from the environment", 1), 0);
  std::string password;
  // An empty return means success; the password itself comes back through the second argument.
  EXPECT_EQ(ReadPasswordVariable("VELMORA_TEST_SIGNING_PASSWORD", password), "");
  EXPECT_EQ(password, "from the environment");
  EXPECT_EQ(getenv("VELMORA_TEST_SIGNING_PASSWORD"), nullptr);
}

// The builder program, copied beside a Windows self-extractor of its own.
class SigningBuilderProgramTest : public SignedUpdaterTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the self-extractor that is moved below.
    SignedUpdaterTest::SetUp();
    fs::create_directory(folder_.In("bin"));
    builder_ = folder_.In("bin/velmora-package");
    fs::copy_file(testsupport::BuilderPath(), builder_);
    // From here on extractor_ names a path that no longer exists, so BuildSigned cannot be used in
    // this fixture; the builder finds the program beside itself.
    fs::rename(extractor_, folder_.In("bin/velmora-selfextract"));
  }
  int Run(std::vector<std::string> arguments) {
    return RunProgram(builder_, arguments, folder_.Path(), {}, folder_.In("builder.log"));
  }
  std::string Said() { return ReadFile(folder_.In("builder.log")); }

  std::string builder_;
};

TEST_F(SigningBuilderProgramTest, ThePasswordComesFromAFileOrTheEnvironmentAndIsNeverShown) {
  // The builder runs as a child process and inherits this variable. It is unset again at the end
  // so that later tests do not see it.
  ASSERT_EQ(setenv("VELMORA_TEST_SIGNING_PASSWORD", password_.c_str(), 1), 0);
  const std::vector<std::string> sources[] = {
      {"--sign-password-file", Key("password")},
      {"--sign-password-env", "VELMORA_TEST_SIGNING_PASSWORD"},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source[0]);
    EXPECT_EQ(Run({"--sign-pkcs12", Key("cert.p12"), source[0], source[1], package_, updater_, output_}), 0)
        << Said();
    EXPECT_NE(Said().find("signed with"), std::string::npos) << Said();
    EXPECT_EQ(Said().find(password_), std::string::npos);
    EXPECT_EQ(Verify(output_), 0);
    // Without this, the second source could pass on the file the first one built.
    fs::remove(output_);
  }
  unsetenv("VELMORA_TEST_SIGNING_PASSWORD");
}

TEST_F(SigningBuilderProgramTest, WithoutAKeyTheUpdaterIsBuiltAsBeforeAndSaidToBeUnsigned) {
  ASSERT_EQ(Run({package_, updater_, output_}), 0) << Said();
  EXPECT_NE(Said().find("not signed"), std::string::npos) << Said();
  // The integrity check below must still pass, as it does not depend on a signature.
  EXPECT_NE(Verify(output_), 0);
  updater::platform::PosixResources resources(output_);
  EXPECT_NO_THROW(updater::CheckPackageIntegrity(resources, updater::UpdaterPackageResources()));
}

TEST_F(SigningBuilderProgramTest, APasswordThatCannotBeHadOrAWrongOneWritesNothing) {
  WriteFile(folder_.In("wrong"), "not-the-password\n");
  // A line break alone counts as no password, not as an empty one to try.
  WriteFile(folder_.In("empty"), "\n");
  // Makes the variable absent even if the surrounding environment sets it.
  unsetenv("VELMORA_TEST_NO_PASSWORD");
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    const char* said;
  };
  // Exit code 1 means that the password could not be had or the signing failed, 2 that the command
  // line itself was refused: no password source, or an option that takes the password directly.
  const Case cases[] = {
      {{"--sign-password-file", folder_.In("wrong")}, 1, "could not sign"},
      {{"--sign-password-file", folder_.In("empty")}, 1, "no password"},
      {{"--sign-password-file", folder_.In("missing")}, 1, "cannot be read"},
      {{"--sign-password-env", "VELMORA_TEST_NO_PASSWORD"}, 1, "no password"},
      {{}, 2, "exactly one of"},
      {{"--sign-password", "given-as-an-argument"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? std::string("no password option") : c.options[0]);
    std::vector<std::string> arguments{"--sign-pkcs12", Key("cert.p12")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // The three paths come last, behind whatever options the case adds.
    arguments.insert(arguments.end(), {package_, updater_, output_});
    EXPECT_EQ(Run(arguments), c.exitCode) << Said();
    EXPECT_NE(Said().find(c.said), std::string::npos) << Said();
    EXPECT_EQ(Said().find(password_), std::string::npos) << Said();
    EXPECT_EQ(testsupport::FolderNames(folder_.In("out")), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace package
