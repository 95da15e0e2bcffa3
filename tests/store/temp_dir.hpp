#pragma once

// The store's tests use the shell's temporary folder and file helpers.
#include "support/temp_dir.hpp"

namespace vd::store::test {

using vd::test::listing;
using vd::test::read_file;
using vd::test::TempDir;
using vd::test::WithoutFileAccessOverride;
using vd::test::write_file;

}  // namespace vd::store::test
