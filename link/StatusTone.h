#pragma once

namespace dorva
{

// What a status line of an update means to the user; the window picks how each one looks.
enum class StatusTone
{
    plain,     // a step under way that needs nothing from the user
    working,   // a long step under way (downloading, erasing, programming, waiting for a restart)
    notice,    // worth a look, nothing wrong (the latest firmware is already there; ports to re-scan)
    warning,   // think twice before going on (the main firmware's check, an older version offered)
    failed,    // it did not work
    good,      // it worked, or good news (a newer version is available)
};

} // namespace dorva
