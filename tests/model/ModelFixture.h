// The fixture of the model's tests against a real server: one sample installation and one Sorbeck
// for the whole suite, the shared data module connected to it with the sample project current
// (project 900, operator 90, network 1) and the cost data modules made.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ShellServerTest.h"
#include "client/model/ModulosDeCosto.h"

namespace test {

class ModelServerTest : public ShellServerTest {
 protected:
  void SetUp() override {
    ShellServerTest::SetUp();
    modulos_ = std::make_unique<client::TModulosDeCosto>(*def_);
  }
  void TearDown() override {
    modulos_.reset();
    ShellServerTest::TearDown();
  }

  std::unique_ptr<client::TModulosDeCosto> modulos_;
};

}  // namespace test
