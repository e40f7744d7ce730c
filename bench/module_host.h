// The module loaded as a host loads it: by path, beside this program, with
// its driver table. Threads: the host thread.
#ifndef BENCH_MODULE_HOST_H
#define BENCH_MODULE_HOST_H

#include <iom/iom.h>

namespace bench {

// The table of the module beside the program; exits the program when the
// module cannot be loaded or refuses the host.
IOM_DRIVER& LoadModule();

} // namespace bench

#endif
