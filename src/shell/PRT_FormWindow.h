#pragma once
// Help > Serial Ports: what COM1 to COM4 open now, every serial port the machine knows,
// and a button that links COM n in the working folder to a chosen adapter.
#include "platform/SerialDevices.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TPRT_Form_Ports : public QDialog {
    Q_OBJECT
public:
    TPRT_Form_Ports(const ISerialDevices& devices, QWidget* owner = nullptr);

    // Columns of the two tables.
    enum ComColumn { COM_PORT, COM_LINK, COM_OPENS, COM_COLUMNS };
    enum PortColumn { PORT_DEVICE, PORT_DESCRIPTION, PORT_MAKER, PORT_USB_IDS, PORT_SERIAL, PORT_STABLE, PORT_COLUMNS };

    QLabel* PRT_Label_Folder;
    QTableWidget* PRT_Grid_ComPorts;
    QTableWidget* PRT_Grid_Adapters;
    QComboBox* PRT_Combo_ComPort;
    QPushButton* PRT_Btn_Link;
    QPushButton* PRT_Btn_Refresh;
    QPushButton* PRT_Btn_Close;

    // What a link to the adapter in the row would point at: its stable path when it has one.
    QString LinkTargetOfRow(int row) const;

public slots:
    void Refresh();
    void PRT_Btn_LinkClick();

private:
    const ISerialDevices& devices_;
    std::vector<SerialPortInfo> ports_;
};
