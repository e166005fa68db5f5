// What the memory backend asks of a window's kind: nothing beyond what the control knows itself.
#pragma once

struct TCreateParams {
    bool TopLevel = false;
};
