// A second process for the list file tests: the save that keeps the old list
// aside (KeepAside, then ReplaceFile), as the main window's first save after
// a list read in part does it.
//   list_save_helper loop DIR:  in DIR, saves the lists a.lst and b.lst in
//                               turn as item.lst, each time keeping the
//                               previous one aside as item.lst.unread (then
//                               removing that copy); prints "ready" after the
//                               first save and runs until killed.
//   list_save_helper trace DIR: one such save of a.lst; prints each file name
//                               made in DIR ("name NAME") and each sync of a
//                               directory ("dirsync"), in order.
#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool Tracing = false;
std::vector<std::string> Trace;

template <typename F> F Real(const char* Name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, Name));
}

void NameMade(int Result, const char* Path)
{
    if (Tracing && Result == 0)
        Trace.push_back("name " + QFileInfo(QFile::decodeName(Path)).fileName().toStdString());
}

std::string ReadAll(const char* Name)
{
    QFile F(QString::fromLatin1(Name));
    if (!F.open(QIODevice::ReadOnly))
        return {};
    const QByteArray B = F.readAll();
    return std::string(B.constData(), static_cast<std::size_t>(B.size()));
}

} // namespace

// The calls that give a file a name, and fsync, seen on their way to the C
// library (this program's definitions come first in symbol lookup).
extern "C" int rename(const char* From, const char* To)
{
    const int R = Real<int (*)(const char*, const char*)>("rename")(From, To);
    NameMade(R, To);
    return R;
}
extern "C" int renameat(int FromDir, const char* From, int ToDir, const char* To)
{
    const int R = Real<int (*)(int, const char*, int, const char*)>("renameat")(FromDir, From, ToDir, To);
    NameMade(R, To);
    return R;
}
extern "C" int renameat2(int FromDir, const char* From, int ToDir, const char* To, unsigned Flags)
{
    const int R = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
        FromDir, From, ToDir, To, Flags);
    NameMade(R, To);
    return R;
}
extern "C" int link(const char* From, const char* To)
{
    const int R = Real<int (*)(const char*, const char*)>("link")(From, To);
    NameMade(R, To);
    return R;
}
extern "C" int linkat(int FromDir, const char* From, int ToDir, const char* To, int Flags)
{
    const int R
        = Real<int (*)(int, const char*, int, const char*, int)>("linkat")(FromDir, From, ToDir, To, Flags);
    NameMade(R, To);
    return R;
}
extern "C" int fsync(int Fd)
{
    const int R = Real<int (*)(int)>("fsync")(Fd);
    struct stat St { };
    if (Tracing && R == 0 && ::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode))
        Trace.push_back("dirsync");
    return R;
}

int main(int argc, char** argv)
{
    if (argc != 3 || !QDir::setCurrent(QFile::decodeName(argv[2])))
        return 2;
    const std::string Mode = argv[1];
    const std::string Lists[] = { ReadAll("a.lst"), ReadAll("b.lst") };
    const QString Name = QStringLiteral("item.lst");
    const QString Suffix = QStringLiteral(".unread");
    if (Mode == "trace") {
        Tracing = true;
        KeepAside(Name, Suffix);
        ReplaceFile(Name, Lists[0]);
        Tracing = false;
        for (const std::string& Line : Trace)
            std::printf("%s\n", Line.c_str());
        return 0;
    }
    if (Mode != "loop")
        return 2;
    for (unsigned long N = 0;; ++N) {
        const QString Aside = KeepAside(Name, Suffix);
        ReplaceFile(Name, Lists[N % 2]);
        QFile::remove(Aside);
        if (N == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
