# Links `target` with the wraps that record a card transaction's steps
# (flow_steps.h).
function(flow_step_wraps target)
  foreach(sym connConnectToSwitch onlineSrvTrnSendSafTransactions onlineSrvSelectService onlineSrvGetMagCardPin
              onlineSrvTrnDotransaction)
    target_link_options(${target} PRIVATE -Wl,--wrap=${sym})
  endforeach()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endfunction()
