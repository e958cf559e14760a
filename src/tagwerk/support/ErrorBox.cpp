#include "tagwerk/support/ErrorBox.h"

#include <memory>
#include <mutex>

#include "tagwerk/platform/ErrorBox.h"

namespace tagwerk {

namespace {

// The handler is shared, never copied while a message is shown: a thread
// that replaces it does not wait for a handler running on another, and
// the one running stays alive until it returns.
struct THandlerSlot {
  std::mutex mutex;
  std::shared_ptr<const TErrorBoxHandler> handler;
};

THandlerSlot& Slot() {
  static THandlerSlot slot;
  return slot;
}

std::shared_ptr<const TErrorBoxHandler> CurrentHandler() {
  THandlerSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.handler;
}

}  // namespace

void SetErrorBoxHandler(TErrorBoxHandler handler) {
  std::shared_ptr<const TErrorBoxHandler> shared;
  if (handler) shared = std::make_shared<const TErrorBoxHandler>(std::move(handler));
  THandlerSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.handler.swap(shared);
  // The old handler goes when the lock is released and no thread runs it.
}

void ShowErrorBox(const std::u16string& caption, const std::u16string& message) {
  const std::shared_ptr<const TErrorBoxHandler> handler = CurrentHandler();
  if (handler)
    (*handler)(caption, message);
  else
    ShowDefaultErrorBox(caption, message);
}

void ShowDefaultErrorBox(const std::u16string& caption, const std::u16string& message) {
  platform::ShowSystemErrorBox(caption, message);
}

}  // namespace tagwerk
