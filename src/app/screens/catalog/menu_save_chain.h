#pragma once

// One save of the menu item editor, run against the back end apart from any screen: the photo's
// upload, a fresh read of the stored stock, the stock adjustment, the item's create or update, its
// recipe and its modifier links. The screen builds the request from the form, awaits the chain and
// shows the outcome; a save that stopped half-way is finished by the next one, which knows from
// `MenuSaveMemory` and the fresh read what the earlier one stored.

#include "screens/catalog/add_menu_rules.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What a retry must know of earlier attempts; shared with a save that outlives the page.
struct MenuSaveMemory {
    std::optional<int> createdId;
    QString uploadedFrom; // the picked path whose upload answered `uploadedAddress`
    QString uploadedAddress;
};

struct MenuSaveRequest {
    MenuFormSnapshot form; // as it stood when the save began; its id includes one an earlier attempt created
    std::vector<int> linkIds;
    bool linksKnown = true; // false: the stored links could not be read, so the save leaves them alone
};

struct MenuSaveOutcome {
    bool saved = false;
    QString error; // the failure's text, as the snack bar shows it
    MenuSaveProgress progress;
};

// Never throws. The recipe is replaced for "recipe", deleted for "direct", and left as stored for
// any other price method (one the editor does not offer, kept because the user did not change it).
QCoro::Task<MenuSaveOutcome> runMenuSave(MenuSaveRequest request, std::shared_ptr<MenuSaveMemory> memory);
