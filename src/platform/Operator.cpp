#include "platform/Operator.h"

namespace {
class SilentOperator final : public IOperator {
public:
    void Beep() override {}
    void ErrorBox(std::string_view) override {}
    void WarningBox(std::string_view) override {}
    void InfoBox(std::string_view) override {}
    void ShowException(std::string_view) override {}
};
SilentOperator silentOperator;
IOperator* installedOperator = &silentOperator;
} // namespace

IOperator& Operator() { return *installedOperator; }

void InstallOperator(IOperator* op) { installedOperator = op ? op : &silentOperator; }
