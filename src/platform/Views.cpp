#include "platform/Views.h"

namespace {
ViewSet installedViews;
}

void InstallViews(const ViewSet& views) { installedViews = views; }
const ViewSet& Views() { return installedViews; }

void AddTrunkRxLine(std::string_view text)
{
    if (installedViews.trunkRxList) installedViews.trunkRxList->AddLine(text);
}

void AddPmrRxLine(std::string_view text)
{
    if (installedViews.pmrRxList) installedViews.pmrRxList->AddLine(text);
}

void SetCallStatusText(std::string_view text)
{
    if (installedViews.callStatus) installedViews.callStatus->SetText(text);
}

void SetNpdButtonCaption(std::string_view text)
{
    if (installedViews.npdButton) installedViews.npdButton->SetText(text);
}

std::string NpdButtonCaption()
{
    return installedViews.npdButton ? installedViews.npdButton->Text() : std::string("Setup NPD Call");
}
