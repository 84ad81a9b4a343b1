// A registered component in a registry file of the test's own, and a fresh object of it.
#pragma once

#include <gtest/gtest.h>

#include "component/class_factory.h"
#include "component/registration.h"
#include "outside/component.h"
#include "platform/com_ptr.h"
#include "tests/support/com_environment.h"

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterParserServer(), S_OK);
    ASSERT_EQ(GetParserClassObject(CLSID_OrvHTMLParserObj, IID_IClassFactory, factory.OutVoid()), S_OK);
    parser = NewParser();
    ASSERT_TRUE(parser);
  }

  ComPtr<IOrvHTMLParserObj> NewParser() {
    ComPtr<IOrvHTMLParserObj> made;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IOrvHTMLParserObj, made.OutVoid()), S_OK);
    return made;
  }

  orvtest::ComEnvironment com;
  ComPtr<IClassFactory> factory;
  ComPtr<IOrvHTMLParserObj> parser;
};
