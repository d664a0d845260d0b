#pragma once

#include <stdexcept>
#include <string>

namespace perechen {

// A sheet operation that cannot be carried out (an overlapping merge, a row
// past the sheet's end, an address that is none) throws this. Nothing of the
// operation has been applied when it throws. The output driver catches it
// around each stage: the stage ends where it failed and the run goes on.
class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writing a sheet to a file (.xlsx, PDF) failed; what() is a text for the user.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace perechen
