# The script that tells documents of other origins their notification
# permission (src/host/policy/notification_permission.js), embedded into the
# host layer as constant bytes (ph::generated::kNotificationPermissionScript).
set(ph_notification_script_src ${CMAKE_SOURCE_DIR}/src/host/policy/notification_permission.js)
set(ph_notification_script_cpp ${PH_GENERATED_DIR}/notification_permission_script.cpp)
add_custom_command(
  OUTPUT ${ph_notification_script_cpp}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed_binary.py
          ${ph_notification_script_src} ${ph_notification_script_cpp} ph::generated kNotificationPermissionScript
  DEPENDS ${ph_notification_script_src} ${CMAKE_SOURCE_DIR}/tools/embed_binary.py
  COMMENT "Embedding the notification permission script")
ph_layer_generated(host ph_gen_notification_permission ${ph_notification_script_cpp})
