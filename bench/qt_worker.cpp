#include "bench/qt_worker.h"

#include <QAbstractEventDispatcher>
#include <cstring>

#include "bench/bench_support.h"

namespace vkbbench {
namespace {

class CallReceiver : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() == QtCallEvent::kType) {
            static_cast<QtCallEvent*>(event)->Run();
            return true;
        }
        return QObject::event(event);
    }
};

// Sets or clears QT_NO_GLIB for the lifetime of the object and puts the previous value
// back. The new thread reads the variable while it makes its dispatcher, so the object
// must outlive the point where that thread is known to run its loop (no thread changes the
// environment meanwhile: the measures start their workers one at a time).
class ScopedNoGlib {
  public:
    explicit ScopedNoGlib(bool set)
        : had_(qEnvironmentVariableIsSet("QT_NO_GLIB")), previous_(qgetenv("QT_NO_GLIB")) {
        if (set) {
            qputenv("QT_NO_GLIB", "1");
        } else {
            qunsetenv("QT_NO_GLIB");
        }
    }
    ~ScopedNoGlib() {
        if (had_) {
            qputenv("QT_NO_GLIB", previous_);
        } else {
            qunsetenv("QT_NO_GLIB");
        }
    }
    ScopedNoGlib(const ScopedNoGlib&) = delete;
    ScopedNoGlib& operator=(const ScopedNoGlib&) = delete;

  private:
    bool had_;
    QByteArray previous_;
};

}  // namespace

QtWorker::QtWorker(QtDispatcher dispatcher, int cpu)
    : thread_(std::make_unique<QThread>()), receiver_(std::make_unique<CallReceiver>()) {
    receiver_->moveToThread(thread_.get());
    {
        ScopedNoGlib choice(dispatcher == QtDispatcher::kOwn);
        thread_->start();
        // Returns once the thread's loop runs, and so once its dispatcher is made.
        RunBlocking([cpu] { PinThisThread(cpu); });
    }
    QAbstractEventDispatcher* running = thread_->eventDispatcher();
    const char* expected =
        dispatcher == QtDispatcher::kOwn ? "QEventDispatcherUNIX" : "QEventDispatcherGlib";
    ready_ = running != nullptr && std::strcmp(running->metaObject()->className(), expected) == 0;
}

QtWorker::~QtWorker() {
    thread_->quit();
    thread_->wait();
    // The thread has ended: nothing runs on the receiver any more.
    receiver_.reset();
}

}  // namespace vkbbench
