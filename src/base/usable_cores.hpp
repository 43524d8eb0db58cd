#pragma once
// How many processors this process may run on: those of its affinity mask
// (taskset, a container's cpuset), not every processor of the machine.

namespace orvane {

unsigned usable_cores();

}  // namespace orvane
