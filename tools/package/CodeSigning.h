#pragma once

// Authenticode signatures on the Windows programs the builder writes, made
// with osslsigncode from a PKCS#12 file (certificate and private key).
// Windows warns about an unsigned program downloaded from the internet, and
// any change to a signed program's bytes breaks its signature: a program is
// signed after its last resource went in.

#include <string>

#include "platform/Env.h"

namespace package {

struct SigningKey {
  std::string pkcs12;        // the certificate and its private key
  std::string password;      // the PKCS#12 file's password
  std::string timestampUrl;  // a time stamp server, empty for none
};

// The password from the first line of a file, or from an environment
// variable; a password never comes from the command line, where every user
// of the machine may read it. The variable is removed from the environment
// once read. Empty, or the reason it could not be had.
std::string ReadPasswordFile(updater::platform::FileSystem& files, const std::string& path,
                             std::string& password);
std::string ReadPasswordVariable(const std::string& name, std::string& password);

// The signing tool on the PATH; empty when it is not there.
std::string FindSigningTool(updater::platform::FileSystem& files);

// Signs programs in place with one key. The tool reads the password from a
// file in a temporary folder closed to other users, removed after each
// signing: its command line shows only that file's name.
class ProgramSigner {
 public:
  ProgramSigner(updater::platform::Env& env, std::string tool, SigningKey key);
  ~ProgramSigner();
  ProgramSigner(const ProgramSigner&) = delete;
  ProgramSigner& operator=(const ProgramSigner&) = delete;

  // Empty, or the failure naming the program; the program is then as it was.
  std::string Sign(const std::string& program);

  const std::string& Pkcs12() const { return key_.pkcs12; }

 private:
  updater::platform::Env& env_;
  std::string tool_;
  SigningKey key_;
};

}  // namespace package
