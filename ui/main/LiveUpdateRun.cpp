/*
 * Runs CheckLiveUpdate on a worker thread while a local event loop keeps this thread serving
 * events, including the question box the check may raise.
 */
#include "ui/main/LiveUpdateRun.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>

#include <thread>

#include "ui/main/GuiQuestions.h"

namespace velodar {

ELiveUpdate RunLiveUpdateCheck(CGuiQuestions& questions) {
    ELiveUpdate result = ELiveUpdate::Continue;
    QEventLoop loop;
    std::thread worker([&] {
        result = CheckLiveUpdate(questions);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

} // namespace velodar
