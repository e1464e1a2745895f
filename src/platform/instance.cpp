#include "platform/instance.h"

#include <QLocalServer>
#include <QLockFile>

TSingleInstance::TSingleInstance(const std::string& MutexName, QObject* Parent)
    : QObject(Parent)
    , FName(QString::fromStdString(MutexName))
{
}
TSingleInstance::~TSingleInstance() = default;
bool TSingleInstance::Start()
{
    return true;
}
