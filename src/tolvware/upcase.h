// The unit upper-cases as the run time does: a-z only.
#pragma once

#include "runtime/pstring.h"

namespace tolvware {

using runtime::UpCase;

}  // namespace tolvware
