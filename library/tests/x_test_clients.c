/* Prints the process id of every client of the X server $DISPLAY names, one
 * per line, as the server knows them (X Resource client ids): the tests ask
 * the server itself whether the library's helper is still connected,
 * without loading an X library into the process under test. */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

int main(void) {
    xcb_connection_t *connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fputs("x_test_clients: no display\n", stderr);
        return 2;
    }
    const xcb_res_client_id_spec_t all = {0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_res_query_client_ids_reply_t *ids = xcb_res_query_client_ids_reply(
        connection, xcb_res_query_client_ids(connection, 1, &all), NULL);
    if (!ids) {
        fputs("x_test_clients: no client ids\n", stderr);
        return 2;
    }
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(ids); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if (xcb_res_client_id_value_value_length(it.data) == 1)
            printf("%u\n", *xcb_res_client_id_value_value(it.data));
    }
    free(ids);
    xcb_disconnect(connection);
    return 0;
}
