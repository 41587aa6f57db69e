/*
 * Owns a pool of coroutine workers and a separate single thread for blocking calls. Tasks spawned
 * on the pool run detached; the destructor stops and joins the lane first, then the pool.
 */
#include "rahmen/runtime.h"

#include <thread>

namespace vk::rahmen {

namespace {
unsigned worker_count(unsigned threads) {
  if (threads != 0) return threads;
  unsigned logical = std::thread::hardware_concurrency();
  // hardware_concurrency may report 0 when unknown; one worker is the floor.
  return logical == 0 ? 1 : logical;
}
}  // namespace

Runtime::Runtime(unsigned threads) : pool_(worker_count(threads)) {}

Runtime::~Runtime() {
  // Stopping drops work still queued; join then waits for the threads to end.
  lane_.stop();
  lane_.join();
  pool_.stop();
  pool_.join();
}

// Detached: nobody waits for the task, and its result or exception is discarded.
void Runtime::spawn(Task<void> task) { asio::co_spawn(pool_, std::move(task), asio::detached); }

asio::any_io_executor Runtime::executor() { return pool_.get_executor(); }

asio::any_io_executor Runtime::blocking_lane() { return lane_.get_executor(); }

// Without a stop, this returns once the pool has run out of work.
void Runtime::join() { pool_.join(); }

}  // namespace vk::rahmen
