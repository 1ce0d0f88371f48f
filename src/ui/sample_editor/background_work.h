#pragma once
// Long sample work off the main thread: the work runs on a thread of its
// own with the library's progress callback, while a progress dialog (its
// title the work's text, "N % Completed" and, where the work can stop,
// "Abort") shows how far it is. The dialog is not modal: the program stays
// usable; the window that started the work keeps itself read-only until
// it is done. The end (and any error the work threw) is handled on the
// main thread. The work must not touch the module: it gets its own data.

#include "sample_editing/progress.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class QWidget;

namespace sx::ui {

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    explicit BackgroundWork(QWidget* owner);
    // Aborts a work still running and waits for it.
    ~BackgroundWork() override;

    struct Job {
        QString title;          // "Filtering...": the dialog's title
        bool abortable = false; // the work reports progress and stops when asked
        // The dialog's text for a step; "N % Completed" when not given.
        std::function<QString(const ProgressStep&)> label;
        // On the work's thread.
        std::function<void(const Progress&)> work;
        // On the main thread: every step seen (a level meter), and the end
        // (after an abort too). An SX_Error from the work is reported
        // before `done` runs.
        std::function<void(const ProgressStep&)> step;
        std::function<void(bool aborted)> done;
        // The work's thread, by its name in failure reports.
        const char* threadName = "sx-sample-task";
    };
    // False (and nothing starts) while another work runs.
    bool start(Job job);
    [[nodiscard]] bool busy() const { return thread_.joinable(); }
    void abort();
    // Runs the event loop until the work has ended (tests, shutdown).
    void waitForEnd();
    // The progress dialog while the work runs (shown after a short while).
    [[nodiscard]] QProgressDialog* dialog() const { return dialog_; }
    // How long a work runs before its dialog shows.
    void setDialogDelay(int milliseconds) { dialogDelay_ = milliseconds; }

signals:
    void busyChanged(bool busy);

private:
    void poll();
    void finish();
    [[nodiscard]] QString labelFor(const ProgressStep& step) const;

    QWidget* owner_;
    Job job_;
    std::thread thread_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> ended_{false};
    std::mutex stepLock_;
    ProgressStep lastStep_;
    bool stepSeen_ = false;
    std::exception_ptr error_;
    QTimer poll_;
    qint64 startedAt_ = 0;
    int dialogDelay_ = 300;
    QPointer<QProgressDialog> dialog_;
};

// The progress dialog's text: "N % Completed".
QString percentCompleted(int percent);

} // namespace sx::ui
