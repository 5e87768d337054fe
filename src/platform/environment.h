// What the process learns from its surroundings: environment variables,
// its own executable, the home and current folders. Behind an interface so
// that tests can give a start-up any surroundings they like.
#pragma once

#include <optional>
#include <string>

namespace pmw {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> variable(const std::string& name) const = 0;
  // The running executable's own file, as the kernel knows it.
  virtual std::string executablePath() const = 0;
  virtual std::string currentDirectory() const = 0;
};

class ProcessEnvironment : public Environment {
 public:
  std::optional<std::string> variable(const std::string& name) const override;
  std::string executablePath() const override;
  std::string currentDirectory() const override;
};

}  // namespace pmw
