// The class library's test form (tests/fakes/TestForm.h) shown on screen, for the tests of the win32
// backend.
#pragma once

#include "TestForm.h"

#include "ScreenSupport.h"

#include <gtest/gtest.h>

// The test form shown under its own application object, the combo box holding four items.
class FormOnScreen : public ::testing::Test {
protected:
    TApplication App;
    TTestForm* Form = nullptr;
    const std::vector<std::string> Items{"alpha", "beta", "betamax", "gamma"};

    void SetUp() override {
        App.SetTitle("Bench title");
        App.CreateForm(Form);
        ASSERT_NE(Form, nullptr);
        for (const std::string& s : Items)
            Form->ComboBox1->Items()->Add(s);
        Form->ShowForm();
        Settle();
    }
    void TearDown() override {
        // A quit left behind would end the next test's boxes and loops.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    static HWND Wnd(TWinControl* Control) { return static_cast<HWND>(Control->Handle()); }
};
