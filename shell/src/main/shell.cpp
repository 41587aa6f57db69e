/*
 * Builds the shell's parts in member order: desktop and orte come first, because the module parts
 * keep references to them and to args. Note that this->orte is passed, not the moved-from
 * parameter. aktualisierung is built before infobereich, which takes it.
 */
#include "main/shell.h"

#include "aktualisierung/updater.h"

namespace vk::main {

Shell::Shell(const kern::AppContext& context, Facilities facilities, einstellungen::Orte orte)
    : context(context),
      desktop(facilities),
      orte(std::move(orte)),
      fenster{context, desktop.main_thread, desktop.windows, desktop.opener, this->orte, args},
      wartend{desktop.main_thread, desktop.windows},
      anmeldung{context, desktop.main_thread, desktop.windows, desktop.opener, this->orte, wartend},
      aktualisierung{context, this->orte, args, desktop.main_thread, desktop.windows, desktop.update_dialogs},
      infobereich{context,          this->orte,       desktop.main_thread, desktop.windows,
                  desktop.runtime,  desktop.tray,     desktop.info_box,    aktualisierung} {}

}  // namespace vk::main
