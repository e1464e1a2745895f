// The list file's disk as a test plays it, through the saves' sync seam
// (SetSyncHook): each sync of a file named "item.lst" may be held until
// released, take its time (a slow disk) or be refused (a full disk), and is
// counted; keeping it aside (KeepAside) may be refused too. The seam is
// cleared when the disk goes.
#pragma once

#include "platform/savefile.h"

#include <QFileInfo>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class TTestDisk {
public:
    TTestDisk()
    {
        SetSyncHook([this](const QString& Name, TSyncStage Stage) -> QString {
            if (QFileInfo(Name).fileName() != QLatin1String("item.lst"))
                return {};
            if (Look)
                Look();
            if (Stage == TSyncStage::Aside) {
                ++AsideTries;
                return AsideFull ? QStringLiteral("No space left on device") : QString();
            }
            if (Stage == TSyncStage::File)
                ++FileSyncs;
            while (Held)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (SyncMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(SyncMs.load()));
            return Full && Stage == TSyncStage::File ? QStringLiteral("No space left on device") : QString();
        });
    }
    ~TTestDisk() { SetSyncHook(nullptr); }
    TTestDisk(const TTestDisk&) = delete;
    TTestDisk& operator=(const TTestDisk&) = delete;

    std::atomic<bool> Held { false }; // every sync waits while set
    std::atomic<bool> Full { false }; // the file's sync fails while set
    std::atomic<bool> AsideFull { false }; // the keep-aside's link and copy fail while set
    std::atomic<int> SyncMs { 0 }; // what each sync takes
    std::atomic<int> FileSyncs { 0 }; // file syncs begun
    std::atomic<int> AsideTries { 0 }; // keep-asides begun
    // Called on the saving thread at every call of the seam; set it before
    // the first save.
    std::function<void()> Look;
};
