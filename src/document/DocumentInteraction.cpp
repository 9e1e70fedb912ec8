/*
 * Holds the one shared do-nothing interaction, built on first use.
 */
#include "document/DocumentInteraction.h"

namespace wf {

DocumentInteraction& DocumentInteraction::none() {
    static DocumentInteraction interaction;
    return interaction;
}

} // namespace wf
