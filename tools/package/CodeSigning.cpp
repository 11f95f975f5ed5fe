/*
 * Takes a signing password from a file or an environment variable, finds the signing tool on the
 * PATH, and signs a Windows program by running that tool. Sign checks its inputs, makes a
 * temporary folder, writes the password into it and has the tool put the signed program there too.
 * Only when the tool reports success do the signed bytes go over the program itself. Failures come
 * back as text, and an empty string means success; FindSigningTool instead returns a path, empty
 * when nothing was found.
 */
#include "tools/package/CodeSigning.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "core/Path.h"
#include "core/WindowsCommandLine.h"
#include "tools/package/ExclusiveFile.h"

namespace package {
namespace {

namespace fs = std::filesystem;
using updater::JoinPath;
using updater::QuoteWindowsParameter;

#ifdef _WIN32
constexpr char kSigningTool[] = "osslsigncode.exe";
constexpr char kPathListSeparator = ';';
#else
constexpr char kSigningTool[] = "osslsigncode";
constexpr char kPathListSeparator = ':';
#endif

// The bytes are overwritten through a volatile pointer because a compiler may drop plain writes to
// memory that nobody reads again. The string is empty afterwards.
void Wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = '\0';
  secret.clear();
}

// The caller makes sure that four bytes stand at the offset. The cast to unsigned char keeps a
// byte of 0x80 or more from spreading its sign into the higher bits: 80 01 00 00 gives 0x180,
// which is 384.
std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The 64-byte minimum covers the header offset stored at 0x3C to 0x3F and keeps the subtraction
// below from wrapping. In a file of 100 bytes the offset may be 96 at most, where the four
// signature bytes just fit. The signature string needs its explicit length, or it would end at the
// first zero byte.
bool IsWindowsProgram(const std::string& bytes) {
  if (bytes.size() < 64 || bytes.compare(0, 2, "MZ") != 0) return false;
  const std::uint32_t header = LittleEndian32(bytes, 0x3C);
  return header <= bytes.size() - 4 && bytes.compare(header, 4, std::string("PE\0\0", 4)) == 0;
}

// A new folder of an unguessable name in the system's temporary folder,
// closed to other users, removed with what the signing left in it.
class PrivateFolder {
 public:
  // Tries up to 16 random names and keeps the first folder that could be created. When none could,
  // path_ stays empty, which Made reports and which tells the destructor to leave everything
  // alone.
  explicit PrivateFolder(updater::platform::FileSystem& files) : files_(files) {
    std::error_code error;
    const std::string parent = fs::temp_directory_path(error).string();
    if (error) return;
    std::random_device random;
    for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
      char name[40];
      std::snprintf(name, sizeof name, "velmora-signing-%08x%08x", random(), random());
      const std::string candidate = JoinPath(parent, name);
      if (files_.CreateFolder(candidate)) path_ = candidate;
    }
  }
  // Either file may be absent by now: Sign deletes the password file itself once the tool has
  // ended, and the signed file exists only if the tool wrote it. A further file kept here needs
  // its name in this list.
  ~PrivateFolder() {
    if (path_.empty()) return;
    for (const char* name : {kPasswordFile, kSignedFile}) {
      if (files_.FileExists(In(name))) files_.DeleteFile(In(name));
    }
    files_.RemoveFolder(path_);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  std::string In(const char* name) const { return JoinPath(path_, name); }
  const std::string& Path() const { return path_; }

  static constexpr char kPasswordFile[] = "password";
  static constexpr char kSignedFile[] = "signed.exe";

 private:
  updater::platform::FileSystem& files_;
  std::string path_;
};

}  // namespace

std::string ReadPasswordFile(updater::platform::FileSystem& files, const std::string& path,
                             std::string& password) {
  std::string text;
  if (!files.ReadFile(path, text)) return path + ": the password file cannot be read";
  // Without a line break, find gives npos and substr takes the whole text. From "abc\r\nnote" this
  // leaves "abc\r", and the check below drops the carriage return.
  password = text.substr(0, text.find('\n'));
  Wipe(text);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) return path + ": the password file holds no password on its first line";
  return std::string();
}

std::string ReadPasswordVariable(const std::string& name, std::string& password) {
  const char* value = std::getenv(name.c_str());
  // A variable that is set but empty is refused like one that is not set.
  if (value == nullptr || *value == '\0') {
    return "the environment variable " + name + " holds no password";
  }
  // Copied before the variable is removed, since getenv points into the environment's own storage.
  password = value;
  // The programs the builder starts inherit its environment: the signing
  // tool has no need of the variable.
#ifdef _WIN32
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
  return std::string();
}

std::string FindSigningTool(updater::platform::FileSystem& files) {
  const char* path = std::getenv("PATH");
  std::string folders = path == nullptr ? std::string() : path;
  std::size_t start = 0;
  // Empty entries are skipped, so "/a::/b" looks in /a and /b only. After the last entry, start
  // becomes size + 1 and the loop ends; an empty PATH takes one pass and finds nothing.
  while (start <= folders.size()) {
    std::size_t end = folders.find(kPathListSeparator, start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && files.FileExists(JoinPath(folder, kSigningTool))) {
      return JoinPath(folder, kSigningTool);
    }
    start = end + 1;
  }
  return std::string();
}

// The signer keeps a reference to env, which has to outlive it.
ProgramSigner::ProgramSigner(updater::platform::Env& env, std::string tool, SigningKey key)
    : env_(env), tool_(std::move(tool)), key_(std::move(key)) {}

ProgramSigner::~ProgramSigner() { Wipe(key_.password); }

std::string ProgramSigner::Sign(const std::string& program) {
  auto& files = env_.files;
  std::string bytes;
  if (!files.ReadFile(program, bytes)) return program + ": cannot be read for signing";
  if (!IsWindowsProgram(bytes)) {
    return program + ": not a Windows program; an Authenticode signature goes on Windows programs only";
  }
  if (!files.FileExists(key_.pkcs12)) return key_.pkcs12 + ": no such PKCS#12 file";

  // Made only after the program and key file passed their checks, so a refusal there puts no
  // password on disk. From here on, every return removes the folder through its destructor.
  PrivateFolder folder(files);
  if (!folder.Made()) return "no temporary folder closed to other users could be made for signing";
  if (!WriteExclusive(fs::path(folder.In(PrivateFolder::kPasswordFile)), key_.password)) {
    return folder.Path() + ": the password cannot be handed to " + tool_;
  }
  std::string parameters = " sign -pkcs12 " + QuoteWindowsParameter(files.FullPath(key_.pkcs12)) +
                           " -readpass " + QuoteWindowsParameter(folder.In(PrivateFolder::kPasswordFile)) +
                           " -h sha256";
  // The -ts option asks for an RFC 3161 time stamp, which lets the signature stay valid after the
  // certificate expires.
  if (!key_.timestampUrl.empty()) parameters += " -ts " + QuoteWindowsParameter(key_.timestampUrl);
  parameters += " -in " + QuoteWindowsParameter(files.FullPath(program)) + " -out " +
                QuoteWindowsParameter(folder.In(PrivateFolder::kSignedFile));

  const updater::platform::Handle started = env_.processes.StartProgram(
      {tool_, parameters, folder.Path(), 0});
  if (started == updater::platform::kNoHandle) return tool_ + ": cannot be started";
  // The password file has to stay until this wait is over, because the tool reads it while
  // running.
  const std::uint32_t exitCode = env_.processes.WaitAndClose(started);
  // Gone as soon as the tool is done with it.
  files.DeleteFile(folder.In(PrivateFolder::kPasswordFile));
  if (exitCode != 0) {
    return program + ": " + tool_ + " could not sign it (exit code " + std::to_string(exitCode) +
           "; its message above tells why: a wrong password or a damaged PKCS#12 file " + key_.pkcs12 +
           " shows there)";
  }
  std::string signedBytes;
  if (!files.ReadFile(folder.In(PrivateFolder::kSignedFile), signedBytes)) {
    return program + ": " + tool_ + " wrote no signed program";
  }
  if (!files.WriteFile(program, signedBytes)) return program + ": the signed program cannot be written";
  return std::string();
}

}  // namespace package
