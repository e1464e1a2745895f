// A fixture for end-to-end tests of the main window against the local site:
// one site per test program, and per test a fresh working directory, the two
// windows built as the program builds them (consent given, no speed delay,
// the start page held back) and message boxes recorded and closed at once.
#pragma once

#include "support/site.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include <QTemporaryDir>

class TfrmMain;
class TfrmSub1;

class TWindowTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;
    // The site addresses the two windows are built with.
    virtual TSiteConfig WindowConfig() const { return Site().Config(); }

    static TLocalSite& Site() { return *FSite; }
    TfrmMain& Main() { return *FMain; }
    TfrmSub1& Sub() { return *FSub; }
    QString WorkDir() const { return FDir.path(); }

    // Pumps the event loop until Done holds; false when Ms passed first.
    static bool PumpUntil(const std::function<bool()>& Done, int Ms = 15000);
    // Pumps the event loop for Ms milliseconds.
    static void Pump(int Ms);
    // Opens URL in the window's browser and waits until its document has
    // finished loading; false on a time-out.
    bool Load(const std::string& URL);
    // The address box as Shift_JIS bytes.
    std::string AddressBox() const;
    // Texts of the message boxes shown (or answered) since SetUp, as UTF-8.
    std::vector<std::string> Messages() const;
    // The live value of the Index-th input (from 0) named Name.
    std::string InputValue(const std::string& Name, int Index = 0) const;

private:
    static TLocalSite* FSite;
    QTemporaryDir FDir;
    QString FOldDir;
    std::unique_ptr<TfrmMain> FMain;
    TfrmSub1* FSub = nullptr;
};
