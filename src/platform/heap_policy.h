#pragma once
// How the process's heap treats large blocks.

namespace mrv {

// Blocks of a megabyte and more (the engine's read buffers, a phase's worth of them at a time) go
// back to the system when they are freed, instead of staying with the heap of the thread that
// used them: a long-running window would otherwise keep the peak of every test it ran.
void return_large_blocks_on_free();

// Gives the heap's free memory back to the system, that of every thread's arena: called when a
// burst of work (a test run and its threads) is over, so that the peak does not stay resident.
void return_free_heap();

}  // namespace mrv
