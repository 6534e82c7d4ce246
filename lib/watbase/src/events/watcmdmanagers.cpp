#include "watbase/watcmdmanagers.h"

WatbaseCmdComManagerIf::~WatbaseCmdComManagerIf() = default;
