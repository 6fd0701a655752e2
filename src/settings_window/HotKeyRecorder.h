#pragma once

#include "Binding.h"
#include "HotKeyRecorderView.h"

#include <QWidget>

namespace quillo {

// Embeds the recorder in the form and keeps its recording state in step with a shared flag.
class HotKeyRecorder final : public QWidget {
    Q_OBJECT
public:
    explicit HotKeyRecorder(QWidget* parent = nullptr);

    AppConfig::HotKey hotKey;
    Binding<bool> isRecording;
    std::function<void(const AppConfig::HotKey&)> onRecord;

    // Pushes the fields into the view; called whenever the form refreshes.
    void updateView();
    HotKeyRecorderView* view() const { return m_view; }

private:
    HotKeyRecorderView* m_view;
};

} // namespace quillo
