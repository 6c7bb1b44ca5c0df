// Combined initialization: prototype freezing, pattern, call router, core and
// event dispatch, in this order.
(function () {
  'use strict';
  __RAW_freeze_prototype__
  __RAW_pattern_script__
  __RAW_ipc_script__
  __RAW_core_script__
  __RAW_event_dispatch_script__
})();
