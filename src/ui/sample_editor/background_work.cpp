/*
 * Runs one Job at a time on its own std::thread while a 40 ms QTimer on the main thread watches
 * it. The work's progress callback stores the latest step under stepLock_ and returns false once
 * abort_ is set. poll() takes that step, feeds it to the job's step hook and to the dialog, shows
 * the dialog once dialogDelay_ has passed, and calls finish() when ended_ is set. finish() joins
 * the thread so that busy() turns false, then reports any exception the work threw before it runs
 * done.
 */
#include "ui/sample_editor/background_work.h"

#include "app/errors.h"
#include "platform/engine_threads.h"
#include "ui/guarded.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <limits>

namespace sx::ui {

namespace {
// Steps reported between two ticks collapse into the last one, so the dialog and the step hook see
// at most one step per 40 ms.
constexpr int kPollMs = 40;
} // namespace

QString percentCompleted(int percent) {
    return QStringLiteral("%1 % Completed").arg(percent);
}

BackgroundWork::BackgroundWork(QWidget* owner) : QObject(owner), owner_(owner) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
}

// abort_ is set before the join, so work that checks its progress callback stops early instead of
// running to the end. The QPointer is null if Qt already deleted the dialog along with its owner.
BackgroundWork::~BackgroundWork() {
    abort_ = true;
    if (thread_.joinable()) thread_.join();
    delete dialog_.data();
}

// busy() stays true until finish() has joined the thread, so a second start() before the end has
// been polled is refused. Every per-run field is reset before the thread is created, because that
// thread reads job_ and writes error_ and ended_.
bool BackgroundWork::start(Job job) {
    if (busy()) return false;
    job_ = std::move(job);
    abort_ = false;
    ended_ = false;
    stepSeen_ = false;
    lastStep_ = {};
    error_ = nullptr;
    startedAt_ = QDateTime::currentMSecsSinceEpoch();

    delete dialog_.data();
    dialog_ = new QProgressDialog(owner_);
    dialog_->setObjectName(QStringLiteral("progress"));
    dialog_->setWindowTitle(job_.title);
    // The label says how far it is; the bar need not say it again.
    auto* bar = new QProgressBar(dialog_);
    bar->setTextVisible(false);
    dialog_->setBar(bar);
    dialog_->setMinimumWidth(dialog_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 44);
    dialog_->setLabelText(labelFor({}));
    // A 0 to 0 range makes QProgressDialog show a busy indicator. Only abortable work gets a 0 to
    // 100 bar, and poll() sets a value only for such work.
    dialog_->setRange(0, job_.abortable ? 100 : 0); // a busy bar where nothing is counted
    dialog_->setValue(0);
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // The largest minimum duration keeps QProgressDialog from showing itself on its own timer, so
    // only poll() decides when it appears.
    dialog_->setMinimumDuration(std::numeric_limits<int>::max()); // shown by poll()
    if (job_.abortable) {
        auto* abortButton = new QPushButton(QStringLiteral("Abort"), dialog_);
        dialog_->setCancelButton(abortButton);
        connect(dialog_, &QProgressDialog::canceled, this, [this] { abort(); });
    } else {
        dialog_->setCancelButton(nullptr);
    }
    dialog_->hide();

    // Runs on the work's thread and shares only lastStep_ and stepSeen_ with poll(), under the
    // lock. After abort() sets abort_, the next call returns false, which tells the work to stop.
    const Progress progress = [this](const ProgressStep& step) {
        {
            std::lock_guard lock(stepLock_);
            lastStep_ = step;
            stepSeen_ = true;
        }
        return !abort_.load();
    };
    // Catching everything keeps an exception from leaving the thread, which would end the program.
    // ended_ is written last, so once poll() sees it, error_ is already stored.
    thread_ = std::thread([this, progress, name = job_.threadName] {
        platform::nameThisThread(name);
        try {
            job_.work(progress);
        } catch (...) {
            error_ = std::current_exception();
        }
        ended_ = true;
    });
    poll_.start();
    emit busyChanged(true);
    return true;
}

void BackgroundWork::abort() {
    abort_ = true;
    if (dialog_) dialog_->setLabelText(QStringLiteral("Stopping..."));
}

QString BackgroundWork::labelFor(const ProgressStep& step) const {
    if (job_.label) return job_.label(step);
    return percentCompleted(step.percent);
}

void BackgroundWork::poll() {
    ProgressStep step;
    bool seen = false;
    {
        std::lock_guard lock(stepLock_);
        step = lastStep_;
        seen = stepSeen_;
        // Clearing the flag under the same lock means a step is handed on only once, even when no
        // new step arrives before the next tick.
        stepSeen_ = false;
    }
    if (seen) {
        if (job_.step) guardedCall([&] { job_.step(step); });
        // After an abort the label keeps "Stopping..." instead of being overwritten by a later
        // step.
        if (dialog_ && !abort_) {
            if (job_.abortable) dialog_->setValue(std::clamp(step.percent, 0, 100));
            dialog_->setLabelText(labelFor(step));
        }
    }
    // For example, with the default 300 ms delay, a work that ends after 200 ms never shows its
    // dialog.
    if (dialog_ && !dialog_->isVisible() && !ended_ &&
        QDateTime::currentMSecsSinceEpoch() - startedAt_ >= dialogDelay_)
        dialog_->show();
    if (ended_) finish();
}

// job_ is moved to a local and cleared before any callback runs, so a done callback may start a
// new work without this call wiping it afterwards.
void BackgroundWork::finish() {
    poll_.stop();
    if (thread_.joinable()) thread_.join();
    if (dialog_) dialog_->hide();
    const bool aborted = abort_.load();
    Job job = std::move(job_);
    job_ = {};
    const std::exception_ptr error = error_;
    error_ = nullptr;
    emit busyChanged(false);
    // The work's exception is reported through guardedCall, and done still runs after it with the
    // abort flag.
    if (error) guardedCall([&] { std::rethrow_exception(error); });
    if (job.done) guardedCall([&] { job.done(aborted); });
}

// processEvents lets the poll timer and the dialog run. The direct ended_ check finishes without
// waiting for the next tick, and the 2 ms sleep keeps the loop from spinning.
void BackgroundWork::waitForEnd() {
    while (busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (ended_)
            finish();
        else
            QThread::msleep(2);
    }
}

} // namespace sx::ui
