# Where the shared materials (the ASC MHL schemas and reference tool) are,
# for the tests: looked for in this order: ../shared beside the checkout;
# beside the repository's main checkout when this is a linked worktree;
# beside the checkout this one was cloned from, when its origin is a local
# folder. A folder named (-DOVREL_SHARED_DIR=…) turns the search off.
#
# The configure includes this file; the script it leaves in the build
# folder (asc-materialien-pruefen.cmake) runs the same search again, so that
# scripts/setup configures again when materials were put beside the
# checkout after it was set up, or went.

# `ergebnis`: the folder holding both ascmhl-xsd and ascmhl-ref, absolute;
# empty when there is none. `herkunft`: where it was found, in words.
function(ovrel_asc_materialien quelle benannt ergebnis herkunft)
  set(kandidaten "")
  set(herkuenfte "")
  if(benannt)
    list(APPEND kandidaten "${benannt}")
    list(APPEND herkuenfte "named by -DOVREL_SHARED_DIR")
  else()
    list(APPEND kandidaten "${quelle}/../shared")
    list(APPEND herkuenfte "beside this checkout")
    find_program(OVREL_GIT git)
    if(OVREL_GIT)
      execute_process(COMMAND ${OVREL_GIT} rev-parse --path-format=absolute --git-common-dir
                      WORKING_DIRECTORY "${quelle}" OUTPUT_VARIABLE git_gemeinsam
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_fehler)
      if(git_gemeinsam AND git_fehler EQUAL 0)
        get_filename_component(hauptcheckout "${git_gemeinsam}" DIRECTORY)
        list(APPEND kandidaten "${hauptcheckout}/../shared")
        list(APPEND herkuenfte "beside the main checkout ${hauptcheckout}")
      endif()
      # A clone of a local checkout finds the schemas beside the checkout it came from.
      execute_process(COMMAND ${OVREL_GIT} config --get remote.origin.url
                      WORKING_DIRECTORY "${quelle}" OUTPUT_VARIABLE ursprung
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(ursprung AND IS_DIRECTORY "${ursprung}")
        list(APPEND kandidaten "${ursprung}/../shared")
        list(APPEND herkuenfte "beside ${ursprung}, the checkout this one was cloned from")
      endif()
    endif()
  endif()
  # The first that holds the schemas; used only when the reference tool is there too.
  set(gefunden "")
  set(woher_gefunden "")
  foreach(kandidat woher IN ZIP_LISTS kandidaten herkuenfte)
    if(EXISTS "${kandidat}/ascmhl-xsd")
      if(EXISTS "${kandidat}/ascmhl-ref")
        get_filename_component(gefunden "${kandidat}" ABSOLUTE)
        set(woher_gefunden "${woher}")
      endif()
      break()
    endif()
  endforeach()
  set(${ergebnis} "${gefunden}" PARENT_SCOPE)
  set(${herkunft} "${woher_gefunden}" PARENT_SCOPE)
endfunction()
