#pragma once
// The asynchronous runtime: a pool of worker threads running coroutine tasks. A task that waits (for the main
// thread, for a sign-in callback, for a time-out) suspends instead of blocking its worker.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "rahmen/ergebnis.h"
#include "rahmen/main_thread.h"

namespace vk::rahmen {

template <typename T>
using Task = asio::awaitable<T>;

class Runtime {
 public:
  // One worker per logical processor when `threads` is 0.
  explicit Runtime(unsigned threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(Task<void> task);
  [[nodiscard]] asio::any_io_executor executor();
  // One thread of its own for calls that block (the desktop's secret store): they run there one after another,
  // and the task that waits for them suspends instead of holding a worker.
  [[nodiscard]] asio::any_io_executor blocking_lane();
  // Waits for running tasks to end and stops the workers (tests; the program never stops its runtime).
  void join();

 private:
  asio::thread_pool pool_;
  asio::thread_pool lane_{1};
};

// A value delivered at most once, from any thread, to one waiting task: whoever sends first wins, later sends
// are dropped. The state is shared, so a sender may outlive the receiver and the other way round.
template <typename T>
class Oneshot {
 public:
  explicit Oneshot(asio::any_io_executor executor) : state_(std::make_shared<State>(std::move(executor))) {}

  // Returns false when a value was sent before.
  bool send(T value) const {
    if (state_->fired.exchange(true)) return false;
    return state_->channel.try_send(asio::error_code{}, std::optional<T>(std::move(value)));
  }
  [[nodiscard]] bool fired() const { return state_->fired.load(); }

  // The value, or nothing when `limit` passed first.
  template <typename Rep, typename Period>
  Task<std::optional<T>> receive(std::chrono::duration<Rep, Period> limit) const {
    using namespace asio::experimental::awaitable_operators;
    auto state = state_;
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto first = co_await (state->channel.async_receive(asio::use_awaitable) || timer.async_wait(asio::use_awaitable));
    if (first.index() == 0) co_return std::move(std::get<0>(first));
    co_return std::nullopt;
  }

  Task<T> receive() const {
    auto state = state_;
    co_return std::move(*co_await state->channel.async_receive(asio::use_awaitable));
  }

 private:
  struct State {
    explicit State(asio::any_io_executor executor) : channel(std::move(executor), 1) {}
    std::atomic<bool> fired{false};
    // The channel's payload must be default-constructible; an empty optional is never sent.
    asio::experimental::concurrent_channel<void(asio::error_code, std::optional<T>)> channel;
  };
  std::shared_ptr<State> state_;
};

// Runs `work` on the main thread and resumes the calling task with its result.
template <typename F>
auto on_main(MainThread& main, F work) -> Task<std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, Nichts,
                                                                   std::invoke_result_t<F>>> {
  using R = std::invoke_result_t<F>;
  using V = std::conditional_t<std::is_void_v<R>, Nichts, R>;
  Oneshot<V> result(co_await asio::this_coro::executor);
  main.post([result, work = std::move(work)]() mutable {
    if constexpr (std::is_void_v<R>) {
      work();
      result.send(Nichts{});
    } else {
      result.send(work());
    }
  });
  co_return co_await result.receive();
}

// Runs `work` on the runtime's blocking lane and resumes the calling task with its result.
template <typename F>
auto on_blocking_lane(Runtime& runtime, F work) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  Oneshot<R> result(co_await asio::this_coro::executor);
  asio::post(runtime.blocking_lane(), [result, work = std::move(work)]() mutable { result.send(work()); });
  co_return co_await result.receive();
}

}  // namespace vk::rahmen
