// A Qt peer's consumer: an object living in a QThread that runs Qt's event loop, with the
// event dispatcher chosen per thread (Qt reads QT_NO_GLIB when a thread makes its
// dispatcher: set, it uses its own; unset, the default, GLib's main loop where Qt was built
// with it). Posted events of type kQtCallEvent run their call on that thread; anything else
// reaches the thread with QMetaObject::invokeMethod on Receiver().
//
// The worker is made and destroyed by one thread (the measure's); the receiver belongs to
// the worker's thread from construction on and is deleted only after that thread has ended.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <memory>

#include "vkbcore.h"

namespace vkbbench {

enum class QtDispatcher {
    kOwn,   // QEventDispatcherUNIX (QT_NO_GLIB=1)
    kGlib,  // the default: QEventDispatcherGlib
};

// A trivial call carried by a posted event, run by the receiver's event().
class QtCallEvent : public QEvent {
  public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
    QtCallEvent(SrvcCallProc function, UINT_PTR first, UINT_PTR second)
        : QEvent(kType), function_(function), first_(first), second_(second) {}
    void Run() const { function_(first_, second_); }

  private:
    SrvcCallProc function_;
    UINT_PTR first_;
    UINT_PTR second_;
};

class QtWorker {
  public:
    // Starts the thread with the chosen dispatcher, pinned to `cpu` (-1: unpinned), and
    // returns once its event loop runs.
    QtWorker(QtDispatcher dispatcher, int cpu);
    ~QtWorker();
    QtWorker(const QtWorker&) = delete;
    QtWorker& operator=(const QtWorker&) = delete;

    // False when the thread did not start or runs another dispatcher than the one asked for.
    bool Ready() const { return ready_; }
    QObject* Receiver() const { return receiver_.get(); }

    // Runs `function` on the worker's thread and waits until it has run.
    template <class Function>
    void RunBlocking(Function function) const {
        QMetaObject::invokeMethod(receiver_.get(), function, Qt::BlockingQueuedConnection);
    }

  private:
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> receiver_;
    bool ready_ = false;
};

}  // namespace vkbbench
