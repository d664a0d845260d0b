#pragma once

namespace perechen {

// Asks the kernel to back the heap that grows from here on with huge pages
// where it gives them only on request: a run that builds a list of
// thousands of components touches some tens of megabytes in small pieces,
// and a fault for each 4 KiB page costs it more than any of its stages.
// Does nothing where the system does not support it.
void PreferLargePagesForTheHeap();

} // namespace perechen
