/*
 * Applies a server table of requirements to the field sheet. Field columns are matched by their
 * code with the leading part up to "-" dropped, and requirement rows by their label with blanks
 * removed and cut before "(". Each matched cell is ticked from the server's "Y" and coloured.
 * LoadServerSettings reads the chosen CSV into the scratch sheet, applies it to the fields sheet
 * and then asks whether to save.
 */
#include "screening/server_settings.h"

#include <exception>
#include <vector>

#include "text/strings.h"

namespace kestrova::screening {

std::string_view ServerFieldName(std::string_view fieldCode) {
  // Only the first dash splits: "a-b-c" gives "b-c".
  const std::size_t dash = fieldCode.find('-');
  return dash == std::string_view::npos ? fieldCode : fieldCode.substr(dash + 1);
}

std::string ServerRequirementName(std::string_view label) {
  // Blanks are removed before the cut, so "A B(c)" gives "AB".
  std::string name = text::RemoveBlanks(label);
  const std::size_t paren = name.find('(');
  if (paren != std::string::npos) name.resize(paren);
  return name;
}

int ApplyServerSettings(grid::SheetGrid& fields, const grid::SheetGrid& server) {
  // Each row's normalised label is built once, indexed by row with index 0 unused, so the lookups
  // for every server row do not recompute it.
  std::vector<std::string> requirements(static_cast<std::size_t>(fields.RowCount()));
  for (int r = 1; r < fields.RowCount(); ++r)
    requirements[static_cast<std::size_t>(r)] = ServerRequirementName(fields.CellView(1, r));
  // Returns the first row with an equal name, or -1 when none matches.
  auto sheetRow = [&](std::string_view name) {
    for (int r = 1; r < fields.RowCount(); ++r)
      if (requirements[static_cast<std::size_t>(r)] == name) return r;
    return -1;
  };
  int marked = 0;
  for (int sc = 1; sc < server.ColCount(); ++sc) {
    // Field columns start at 2 because column 1 holds the requirement labels.
    for (int fc = 2; fc < fields.ColCount(); ++fc) {
      // One server column can match several field columns; "01-A" and "02-A" both match a server
      // column "A".
      if (!text::EqualsNoCase(server.CellView(sc, 0), ServerFieldName(fields.CellView(fc, 0)))) continue;
      for (int sr = 1; sr < server.RowCount(); ++sr) {
        const int row = sheetRow(ServerRequirementName(server.CellView(0, sr)));
        if (row < 1) continue;
        // Any cell text containing "Y", such as "Y" or "YES", ticks the box, and an empty cell
        // unticks it.
        fields.SetCheckBoxState(fc, row, text::Contains(server.CellView(sc, sr), "Y"));
        fields.SetColors(fc, row, kServerMarkColor);
        ++marked;
      }
    }
  }
  return marked;
}

ServerSettingsOutcome LoadServerSettings(Screening& s, app::Prompter& prompter) {
  app::FileDialogRequest request;
  request.filter = std::string(kServerSettingsFilter);
  const auto chosen = prompter.OpenFile(request);
  if (!chosen) return ServerSettingsOutcome::Cancelled;
  grid::SheetGrid server(2, 2);
  try {
    server.LoadFromCSV(chosen->path);
  } catch (const std::exception& e) {
    prompter.Message(std::string("서버 설정 파일을 읽을 수 없습니다.\n") + e.what(), "확인", app::Prompter::Icon::Warning);
    return ServerSettingsOutcome::Cancelled;
  }
  // scratch is replaced only after a successful load, so a file that fails to read leaves it as it
  // was.
  s.scratch = std::move(server);
  ApplyServerSettings(s.fields, s.scratch);
  return prompter.AskYesNo(kServerSettingsQuestion, "확인", app::Prompter::Icon::Information)
             ? ServerSettingsOutcome::SaveRequested
             : ServerSettingsOutcome::Applied;
}

}  // namespace kestrova::screening
