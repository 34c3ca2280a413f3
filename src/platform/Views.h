#pragma once
// The views that the core writes to. Windows implement them; tests record.
// Texts are 8-bit (Latin-1) byte strings, converted by the window layer.
#include <cstdint>
#include <string>
#include <string_view>

class IRxList {
public:
    virtual ~IRxList() = default;
    virtual void AddLine(std::string_view text) = 0; // keeps at most MAX_RX_LINES, last line selected
};

class IDefinitionGrid {
public:
    virtual ~IDefinitionGrid() = default;
    virtual int RowCount() const = 0;
    virtual void SetCell(int col, int row, std::string_view text) = 0;
    virtual void SetCurrentCell(int col, int row) = 0;
};

class ITextView {
public:
    virtual ~ITextView() = default;
    virtual void SetText(std::string_view text) = 0;
    virtual std::string Text() const = 0;
};

// Fill colours of the five lamps as 0xRRGGBB.
constexpr std::uint32_t LAMP_LIME = 0x00FF00;
constexpr std::uint32_t LAMP_RED = 0xFF0000;
constexpr std::uint32_t LAMP_WHITE = 0xFFFFFF;

class ILampView {
public:
    virtual ~ILampView() = default;
    virtual void SetLampColour(int lamp, std::uint32_t rgb) = 0; // lamp 0..4; also makes it visible
};

class IMonitorView {
public:
    virtual ~IMonitorView() = default;
    virtual void AddLine(std::string_view text) = 0;   // MON_ListBox_CommsMsg, at most 200 lines
    virtual void SetLinkState(std::string_view text) = 0; // MON_Label_LinkState caption
};

// Everything the core writes to; any pointer may be null (nothing is shown there).
struct ViewSet {
    IRxList* trunkRxList = nullptr;          // CFG_ListBox_RxCmds
    IRxList* pmrRxList = nullptr;            // PMR_ListBox_RxCmds
    IDefinitionGrid* trunkGrid = nullptr;    // CFG_StrGrid_CmdDefinition
    IDefinitionGrid* pmrGrid = nullptr;      // PMR_StrGrid_CmdDefinition
    ITextView* callStatus = nullptr;         // MF_Label_CallStatus
    ITextView* npdButton = nullptr;          // CFG_Btn_SetupModem caption
    ILampView* lamps = nullptr;              // MF_Shape_LED1..5
    IMonitorView* monitor = nullptr;         // MON_Form_Monitor
};

void InstallViews(const ViewSet& views);
const ViewSet& Views();

constexpr int MAX_RX_LINES = 200;

// Append a line to a terminal's receive list.
void AddTrunkRxLine(std::string_view text);
void AddPmrRxLine(std::string_view text);
// Call-progress label text and the DTE Interface window's NPD button caption.
void SetCallStatusText(std::string_view text);
void SetNpdButtonCaption(std::string_view text);
std::string NpdButtonCaption();
