// How many processors this process may run on: the processors in its affinity
// mask (sched_getaffinity, GetProcessAffinityMask), which a user's taskset or
// start /affinity narrows; hardware_concurrency ignores that.
#pragma once

// 0 when the system cannot tell.
int ProcessAffinityCount();
