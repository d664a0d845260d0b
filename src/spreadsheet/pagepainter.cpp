#include "spreadsheet/pagepainter.h"

namespace perechen {
} // namespace perechen
