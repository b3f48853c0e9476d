// The loaded-files dialog's process chooser with as many entries as a busy machine has
// processes: filling it (each refresh) and opening its drop-down, from the request until the
// drop-down has drawn its first frame, then closing it again.
#include "framework/WinApp.h"
#include "ui/LoadedFilesDialog.h"
#include "ui/resources/Resources.h"

#include <benchmark/benchmark.h>

#include <wx/choice.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kEntries = 1000;

void RunEventsUntil(const bool& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
}

void RunPendingEvents() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void Fill(CComboBox& combo, int entries) {
    combo.ResetContent();
    for (int p = 0; p < entries; ++p) {
        const std::string text = std::to_string(100000 + p) + " - kovalin_testprog";
        combo.InsertString(p, text.c_str());
        combo.SetItemData(p, static_cast<DWORD_PTR>(p));
    }
    combo.SetCurSel(entries / 2);
}

// The dialog on the screen with a full chooser, as a user who opens it sees it.
class ShownChooser {
public:
    explicit ShownChooser(int entries) {
        m_dialog.m_dwTargetProcessId = static_cast<DWORD>(getpid());
        m_dialog.Create();
        Fill(m_dialog.m_comboProcess, entries);
        m_dialog.GetWxWindow()->Show();
        GtkWidget* window = m_dialog.GetWxWindow()->GetHandle();
        while (!gtk_widget_get_mapped(window))
            g_main_context_iteration(nullptr, TRUE);
        RunPendingEvents();
    }
    CComboBox& Combo() { return m_dialog.m_comboProcess; }
    GtkComboBox* Native() {
        return GTK_COMBO_BOX(m_dialog.m_comboProcess.GetWxWindow()->GetHandle());
    }

private:
    CLoadedFilesDialog m_dialog;
};

gboolean OnDrawn(GtkWidget*, cairo_t*, gpointer drawn) {
    *static_cast<bool*>(drawn) = true;
    return FALSE;
}

// Whatever the drop-down is drawn in (a menu, or a list in a window of its own).
GtkWidget* PopupWindow(GtkComboBox* combo) {
    AtkObject* popup = gtk_combo_box_get_popup_accessible(combo);
    GtkWidget* widget = popup ? gtk_accessible_get_widget(GTK_ACCESSIBLE(popup)) : nullptr;
    return widget ? gtk_widget_get_toplevel(widget) : nullptr;
}

void ChooserFill(benchmark::State& state) {
    ShownChooser shown(0);
    for (auto _ : state) {
        Fill(shown.Combo(), kEntries);
        RunPendingEvents();
    }
    state.counters["entries"] = shown.Combo().GetCount();
}

void ChooserOpen(benchmark::State& state) {
    ShownChooser shown(kEntries);
    GtkComboBox* combo = shown.Native();
    for (auto _ : state) {
        bool drawn = false;
        // (the drop-down's window is there before it first opens)
        GtkWidget* popup = PopupWindow(combo);
        const gulong handler =
            popup ? g_signal_connect_after(popup, "draw", G_CALLBACK(OnDrawn), &drawn) : 0;
        gtk_combo_box_popup(combo);
        RunEventsUntil(drawn);
        state.PauseTiming();
        if (handler)
            g_signal_handler_disconnect(popup, handler);
        gtk_combo_box_popdown(combo);
        RunPendingEvents();
        if (!drawn) {
            state.SkipWithError("the drop-down was never drawn");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["entries"] = shown.Combo().GetCount();
}

int Run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CToolkit toolkit(argc, argv, &g_kovalinResources);
    if (!toolkit.IsStarted())
        return 1;
    {
        CWinApp app;
        benchmark::RegisterBenchmark("ChooserFill/entries:1000", ChooserFill)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark("ChooserOpen/entries:1000", ChooserOpen)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RunSpecifiedBenchmarks();
        std::printf("goal: the drop-down of 1,000 processes opens within 100 ms\n");
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
