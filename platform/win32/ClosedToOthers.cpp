#include "platform/win32/ClosedToOthers.h"

#include <sddl.h>

namespace updater::platform::win32 {

ClosedToOthers::ClosedToOthers() {
  // Protected (P): nothing of a parent that other users may read comes in.
  // The creator owner entry hands the owner's access on to what is made
  // inside.
  const wchar_t* const kDescriptor = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;FA;;;OW)(A;OICIIO;FA;;;CO)";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kDescriptor, SDDL_REVISION_1, &descriptor_,
                                                            nullptr)) {
    descriptor_ = nullptr;
    return;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

ClosedToOthers::~ClosedToOthers() {
  if (descriptor_ != nullptr) LocalFree(descriptor_);
}

}  // namespace updater::platform::win32
